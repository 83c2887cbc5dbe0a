#pragma once

// Several fixed needles looked for in one pass over a text (an Aho-Corasick automaton), for
// outputs of many megabytes that are tested against dozens of needles.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace halbor::doctor {

class NeedleSet {
 public:
  // At most 64 needles, each non-empty. ASCII letters of needles and texts match without
  // regard to case; every other byte matches itself.
  explicit NeedleSet(std::span<const std::string_view> needles);
  NeedleSet(std::initializer_list<std::string_view> needles)
      : NeedleSet(std::span(needles.begin(), needles.size())) {}

  // Bit i is set when needle i occurs in the text.
  std::uint64_t find_all(std::string_view text) const;
  // Whether any needle whose bit is in `mask` occurs.
  static bool any(std::uint64_t found, std::uint64_t mask) { return (found & mask) != 0; }

 private:
  // Scans from `row` on, adding to `found`; gives the row reached.
  std::uint32_t scan(std::string_view text, std::uint32_t row, std::uint64_t& found) const;

  std::size_t longest_ = 0;
  std::uint32_t classes_ = 1;
  std::uint8_t class_of_[256] = {};
  // Row of a state (its number times classes_) plus a byte's class -> row of the next state.
  // States where a needle ends are numbered last, from first_found_row_ on, so the scan
  // tests a number instead of loading what was found at every byte.
  std::vector<std::uint32_t> next_;
  std::uint32_t first_found_row_ = 0;
  std::vector<std::uint64_t> found_;  // per state: the needles ending there, suffixes included
};

// Bits first..first+count-1.
constexpr std::uint64_t needle_bits(unsigned first, unsigned count) {
  return (count >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1)) << first;
}

}  // namespace halbor::doctor
