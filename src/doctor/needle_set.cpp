#include "doctor/needle_set.h"

#include <algorithm>
#include <cassert>
#include <deque>

namespace halbor::doctor {
namespace {

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

NeedleSet::NeedleSet(std::span<const std::string_view> needles) {
  assert(needles.size() <= 64);
  // Only bytes that occur in a needle get a class of their own; all others share class 0.
  for (std::string_view needle : needles) {
    longest_ = std::max(longest_, needle.size());
    for (char c : needle) {
      const unsigned char b = fold(static_cast<unsigned char>(c));
      if (class_of_[b] == 0) class_of_[b] = static_cast<std::uint8_t>(classes_++);
    }
  }
  for (unsigned c = 'A'; c <= 'Z'; ++c)
    class_of_[c] = class_of_[fold(static_cast<unsigned char>(c))];

  // The trie; 0 in a transition means "none yet" (the root is never a child).
  std::vector<std::uint32_t> trie(classes_, 0);
  found_.assign(1, 0);
  unsigned bit = 0;
  for (std::string_view needle : needles) {
    std::uint32_t state = 0;
    for (char c : needle) {
      const std::uint32_t cls = class_of_[static_cast<unsigned char>(c)];
      if (trie[state * classes_ + cls] == 0) {
        trie[state * classes_ + cls] = static_cast<std::uint32_t>(found_.size());
        trie.resize(trie.size() + classes_, 0);
        found_.push_back(0);
      }
      state = trie[state * classes_ + cls];
    }
    found_[state] |= std::uint64_t{1} << bit++;
  }

  // Breadth-first: each state's missing transitions follow its failure state's, which is
  // complete already because it is shallower.
  std::vector<std::uint32_t> next = trie;
  std::vector<std::uint32_t> failure(found_.size(), 0);
  std::deque<std::uint32_t> queue;
  for (std::uint32_t cls = 0; cls < classes_; ++cls) {
    if (const std::uint32_t child = trie[cls]) queue.push_back(child);
  }
  while (!queue.empty()) {
    const std::uint32_t state = queue.front();
    queue.pop_front();
    found_[state] |= found_[failure[state]];
    for (std::uint32_t cls = 0; cls < classes_; ++cls) {
      const std::uint32_t child = trie[state * classes_ + cls];
      const std::uint32_t via_failure = next[failure[state] * classes_ + cls];
      if (child != 0) {
        failure[child] = via_failure;
        queue.push_back(child);
      } else {
        next[state * classes_ + cls] = via_failure;
      }
    }
  }

  // Renumber: states without a needle first (the root stays 0), then the others.
  const std::size_t states = found_.size();
  std::vector<std::uint32_t> number(states);
  std::uint32_t count = 0;
  for (std::size_t state = 0; state < states; ++state) {
    if (found_[state] == 0) number[state] = count++;
  }
  first_found_row_ = count * classes_;
  for (std::size_t state = 0; state < states; ++state) {
    if (found_[state] != 0) number[state] = count++;
  }
  next_.assign(states * classes_, 0);
  std::vector<std::uint64_t> found(states, 0);
  for (std::size_t state = 0; state < states; ++state) {
    found[number[state]] = found_[state];
    for (std::uint32_t cls = 0; cls < classes_; ++cls) {
      next_[number[state] * classes_ + cls] = number[next[state * classes_ + cls]] * classes_;
    }
  }
  found_ = std::move(found);
}

std::uint32_t NeedleSet::scan(std::string_view text, std::uint32_t row,
                              std::uint64_t& found) const {
  for (char c : text) {
    row = next_[row + class_of_[static_cast<unsigned char>(c)]];
    if (row >= first_found_row_) [[unlikely]]
      found |= found_[row / classes_];
  }
  return row;
}

std::uint64_t NeedleSet::find_all(std::string_view text) const {
  std::uint64_t found = 0;
  // One scan is bound by the latency of its table loads; a long text is cut into lanes scanned
  // side by side. Each lane runs on past its end by one needle length less one, so every needle
  // starting inside a lane is seen whole by that lane.
  constexpr std::size_t kLanes = 4;
  if (text.size() < 4096) {
    scan(text, 0, found);
    return found;
  }
  const std::size_t part = text.size() / kLanes;
  std::string_view lanes[kLanes];
  for (std::size_t i = 0; i < kLanes; ++i) {
    lanes[i] = i + 1 == kLanes ? text.substr(i * part) : text.substr(i * part, part + longest_ - 1);
  }
  std::uint32_t rows[kLanes] = {};
  const std::size_t common = std::min(lanes[0].size(), lanes[kLanes - 1].size());
  for (std::size_t at = 0; at < common; ++at) {
    for (std::size_t i = 0; i < kLanes; ++i) {
      rows[i] = next_[rows[i] + class_of_[static_cast<unsigned char>(lanes[i][at])]];
      if (rows[i] >= first_found_row_) [[unlikely]]
        found |= found_[rows[i] / classes_];
    }
  }
  for (std::size_t i = 0; i < kLanes; ++i) scan(lanes[i].substr(common), rows[i], found);
  return found;
}

}  // namespace halbor::doctor
