/*
 * Checks the run key helpers: Z85 encoding against fixed vectors, the drawing of keys made of
 * twenty Z85 characters that differ between draws, and matching that accepts only an exact copy.
 */
#include "host/run_key.h"

#include <array>
#include <set>

#include <gtest/gtest.h>

namespace halbor::host {
namespace {

TEST(RunKey, EncodesZ85AsTheReferenceDoes) {
  // The test vector of the Z85 reference.
  constexpr std::array<std::uint8_t, 8> kHelloWorld{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(kHelloWorld), "HelloWorld");
  constexpr std::array<std::uint8_t, 4> kZeros{};
  EXPECT_EQ(z85_encode(kZeros), "00000");
  constexpr std::array<std::uint8_t, 4> kOnes{0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(z85_encode(kOnes), "%nSc0");
}

TEST(RunKey, IsTwentyZ85CharactersAndFreshEachRun) {
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    auto key = draw_run_key();
    ASSERT_TRUE(key.has_value()) << key.error();
    // Z85 turns each 4 bytes into 5 characters, so 20 characters stand for 16 bytes.
    EXPECT_EQ(key->size(), 20u);
    EXPECT_EQ(key->find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVW"
                                     "XYZ.-:+=^!/*?&<>()[]{}@%$#"),
              std::string::npos)
        << *key;
    // The set drops duplicates, so any repeated key leaves it with fewer than eight.
    keys.insert(*key);
  }
  EXPECT_EQ(keys.size(), 8u);
}

TEST(RunKey, MatchesOnlyTheWholeKey) {
  EXPECT_TRUE(run_key_matches("abcdefghij0123456789", "abcdefghij0123456789"));
  // A key one character short, one differing in its last character, and an empty key must all be
  // refused.
  EXPECT_FALSE(run_key_matches("abcdefghij0123456789", "abcdefghij012345678"));
  EXPECT_FALSE(run_key_matches("abcdefghij0123456789", "abcdefghij0123456780"));
  EXPECT_FALSE(run_key_matches("abcdefghij0123456789", ""));
}

}  // namespace
}  // namespace halbor::host
