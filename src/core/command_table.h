#pragma once

// The command table as data: each room exports its part (an array of entries) and the
// program joins the parts into one table at compile time, where a wrong table fails to
// compile. The dispatch reads the joined table.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/command_invocation.h"

namespace halbor::core {

// How a command runs: on the command loop thread, or as a task of the task runtime.
enum class CommandKind { CommandLoop, Task };

// Reads the call's arguments in their documented order, runs the command's body and answers
// (a task command hands its work to the task runtime, which answers later).
using CommandBinding = void (*)(CommandInvocation& call);

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  CommandBinding run;
};

// A name is matched by its length first, then against at most this many names of that length.
inline constexpr std::size_t kMaxCommandNameLength = 30;
inline constexpr std::size_t kMaxCommandsPerNameLength = 6;

// For each name length, the indices of the commands of that length (kNoCommand ends a list).
inline constexpr std::uint8_t kNoCommand = 0xFF;
using CommandNameIndex =
    std::array<std::array<std::uint8_t, kMaxCommandsPerNameLength>, kMaxCommandNameLength + 1>;

template <std::size_t N>
struct JoinedCommands {
  std::array<CommandEntry, N> entries{};
  CommandNameIndex by_length{};
};

namespace table_errors {
// Reaching one of these while a table is joined stops the compilation; the function's name
// says what is wrong with the table.
inline void command_name_is_empty() {}
inline void command_name_is_longer_than_the_longest_allowed() {}
inline void more_commands_of_one_name_length_than_allowed() {}
inline void command_name_is_given_twice() {}
}  // namespace table_errors

// The parts' entries one after the other, in the order given, with their index by name
// length. Only usable at compile time.
template <std::size_t... N>
consteval JoinedCommands<(N + ...)> join_commands(const std::array<CommandEntry, N>&... parts) {
  constexpr std::size_t kTotal = (N + ...);
  static_assert(kTotal < kNoCommand, "too many commands for the name index");
  JoinedCommands<kTotal> joined;
  auto next = joined.entries.begin();
  ((next = std::copy(parts.begin(), parts.end(), next)), ...);
  for (auto& bucket : joined.by_length) bucket.fill(kNoCommand);
  for (std::size_t i = 0; i < kTotal; ++i) {
    const CommandEntry& entry = joined.entries[i];
    if (entry.name.empty()) table_errors::command_name_is_empty();
    if (entry.name.size() > kMaxCommandNameLength) {
      table_errors::command_name_is_longer_than_the_longest_allowed();
    }
    auto& bucket = joined.by_length[entry.name.size()];
    std::size_t slot = 0;
    for (; slot < bucket.size() && bucket[slot] != kNoCommand; ++slot) {
      if (joined.entries[bucket[slot]].name == entry.name) {
        table_errors::command_name_is_given_twice();
      }
    }
    if (slot == bucket.size()) table_errors::more_commands_of_one_name_length_than_allowed();
    bucket[slot] = static_cast<std::uint8_t>(i);
  }
  return joined;
}

// A joined table as the dispatch reads it. Refers to the joined value, which must outlive it
// (normally both are constants of the program).
class CommandTable {
 public:
  template <std::size_t N>
  constexpr explicit CommandTable(const JoinedCommands<N>& joined)
      : entries_(joined.entries), by_length_(&joined.by_length) {}

  // The entry of exactly this name, none for any other name. Allocates nothing.
  const CommandEntry* find(std::string_view name) const {
    if (name.size() > kMaxCommandNameLength) return nullptr;
    for (std::uint8_t index : (*by_length_)[name.size()]) {
      if (index == kNoCommand) break;
      if (entries_[index].name == name) return &entries_[index];
    }
    return nullptr;
  }

  // Every entry, in the documented order.
  std::span<const CommandEntry> entries() const { return entries_; }

 private:
  std::span<const CommandEntry> entries_;
  const CommandNameIndex* by_length_;
};

}  // namespace halbor::core
