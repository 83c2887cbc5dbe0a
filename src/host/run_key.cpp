/*
 * Makes the per-run key that page calls carry and checks keys against it. Random bytes are encoded
 * as Z85 text, and a comparison reads every character.
 */
#include "host/run_key.h"

#include <array>
#include <cassert>
#include <cstddef>

#include "platform/random.h"

namespace halbor::host {
namespace {

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  assert(bytes.size() % 4 == 0);
  std::string text;
  text.reserve(bytes.size() / 4 * 5);
  // Each group of four bytes is read big-endian. Bytes left over after the last full group are
  // skipped when assertions are off.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    std::array<char, 5> group{};
    // Digits are written from the last position back, so the most significant base-85 digit comes
    // first. A zero group gives "00000".
    for (int k = 4; k >= 0; --k) {
      group[static_cast<std::size_t>(k)] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    text.append(group.data(), group.size());
  }
  return text;
}

std::expected<std::string, std::string> draw_run_key() {
  std::array<std::byte, 16> raw{};
  if (auto filled = platform::fill_random(raw); !filled)
    return std::unexpected(filled.error().text());
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < raw.size(); ++i) bytes[i] = std::to_integer<std::uint8_t>(raw[i]);
  return z85_encode(bytes);
}

bool run_key_matches(std::string_view expected, std::string_view given) {
  // A length mismatch returns at once, so only the content comparison takes time independent of
  // where the keys differ.
  if (expected.size() != given.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Every difference is ORed in and the loop never exits early, so a mismatch at the first
    // character costs as much as one at the last.
    difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return difference == 0;
}

}  // namespace halbor::host
