/*
 * Tests NeedleSet::find_all, which returns a mask with bit i set when the i-th constructor needle
 * occurs in the text. ASCII letters match regardless of case.
 */
#include "doctor/needle_set.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace halbor::doctor {
namespace {

TEST(NeedleSetTest, FindsOverlappingAndNestedNeedles) {
  // Bits follow constructor order: he 0, she 1, hers 2, his 3, failed 4, build failed 5, é 6. So
  // ushers, which holds he, she and hers, gives 0b0111.
  const NeedleSet set{"he", "she", "hers", "his", "failed", "build failed", "é"};
  const struct {
    const char* text;
    std::uint64_t found;
  } cases[] = {
      {"", 0},
      {"ushers", 0b0111},
      {"HIS SHE", 0b1011},
      {"BUILD FAILED", 0b110000},
      {"uild failed", 0b010000},
      {"Échec é", 0b1000001},
      // Non-ASCII bytes match only themselves: "É" is not "é".
      {"É", 0},
      {"h\ne", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(set.find_all(c.text), c.found) << c.text;
}

TEST(NeedleSetTest, AgreesWithPlainSearch) {
  const std::vector<std::string> needles{"error:", "exception:", "failed", "gradle task", "aab",
                                         "ab",     "b",          "abab",   "xyz"};
  const NeedleSet set{"error:", "exception:", "failed", "gradle task", "aab",
                      "ab",     "b",          "abab",   "xyz"};
  std::mt19937 random(7);
  // The alphabet includes upper case and two escaped non-ASCII bytes. Results are checked against
  // ASCII-only lowering plus std::string::find, and the fixed seed makes a failure repeat.
  const std::string alphabet = "abxyzERRORerror: FAILEDfailedgradle task\xC3\xA9";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    std::string lowered = text;
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::uint64_t expected = 0;
    for (std::size_t i = 0; i < needles.size(); ++i) {
      if (lowered.find(needles[i]) != std::string::npos) expected |= std::uint64_t{1} << i;
    }
    ASSERT_EQ(set.find_all(text), expected) << text;
  }
}

TEST(NeedleSetTest, LongTextsAreSearchedWhole) {
  // Long texts are scanned in lanes side by side; a needle across a lane boundary still counts.
  const NeedleSet set{"gradle task", "z"};
  const std::size_t size = 10001;
  // The lane ends are 2500, 5000 and 7500. Placing the 11-byte needle from 12 before to 1 after
  // each end makes it straddle every boundary offset.
  for (std::size_t lane_end : {size / 4, size / 2, 3 * (size / 4)}) {
    for (std::size_t at = lane_end - 12; at <= lane_end + 1; ++at) {
      std::string text(size, '.');
      text.replace(at, 11, "GRADLE TASK");
      ASSERT_EQ(set.find_all(text), 0b01u) << at;
    }
  }
  std::string text(size, '.');
  // A needle in the final byte of the odd-sized text must still be found.
  text.back() = 'z';
  EXPECT_EQ(set.find_all(text), 0b10u);
  text.back() = '.';
  EXPECT_EQ(set.find_all(text), 0u);
}

}  // namespace
}  // namespace halbor::doctor
