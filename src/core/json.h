#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace halbor::core {

// Answers keep their members in the order they were written.
using Json = nlohmann::ordered_json;

// Parses JSON text; the error is the parser's message.
[[nodiscard]] std::expected<Json, std::string> parse_json(std::string_view text);

// As parse_json, for the text at [from, from + size) of `storage`: the first string of a
// megabyte or more (a call's file text or run output) is unescaped where it lies and the
// storage becomes that string's text, instead of being copied. Unless the storage was taken
// (it is then empty), it is as it was.
[[nodiscard]] std::expected<Json, std::string> parse_json_in_place(std::string& storage,
                                                                   std::size_t from,
                                                                   std::size_t size);

// Compact JSON text. Invalid UTF-8 inside strings is written as U+FFFD rather than failing.
std::string to_json_text(const Json& value);

// An optional text as an answer member: the string, or null.
Json optional_text(const std::optional<std::string>& value);

// JSON text that a command body wrote itself, for answers too large to build as a Json value
// first (every matching line of a project). It must be one valid JSON value.
struct JsonText {
  std::string text;
  // When set, the text is these pieces in order and `text` is empty: an answer of hundreds of
  // MB stays where its writers put it until a transport writes it out. The pointer keeps
  // what the pieces view alive.
  std::shared_ptr<const std::vector<std::string_view>> pieces;
};

// Appends `text` as a JSON string, escaped as to_json_text escapes it (invalid UTF-8 as
// U+FFFD).
void append_json_string(std::string& out, std::string_view text);

// The most bytes write_json_string writes for a text of `size` bytes.
constexpr std::size_t json_string_bound(std::size_t size) { return 6 * size + 2; }
// Writes valid UTF-8 `text` at `out` as append_json_string writes it, and gives the end of
// what it wrote. REQUIRES: room for json_string_bound(text.size()) bytes at `out`.
char* write_json_string(char* out, std::string_view text);

// Writes JSON text out a block at a time, for an answer too large to build whole first (a
// 100 MB file's text): the escaping goes into one room of `block_size` bytes, reused, which
// goes to `sink` each time it fills; a run of a string that needs no escape and is longer than
// the room goes to `sink` from where it lies. `sink` gives false when the bytes could not go
// out; nothing more is written then. Not for use from several threads at once.
class JsonBlockWriter {
 public:
  using Sink = std::function<bool(std::string_view)>;
  JsonBlockWriter(std::size_t block_size, Sink sink);
  JsonBlockWriter(const JsonBlockWriter&) = delete;
  JsonBlockWriter& operator=(const JsonBlockWriter&) = delete;

  // Bytes as they are: JSON text, or what frames it.
  void raw(std::string_view bytes);
  // Valid UTF-8 `text` as a JSON string, as write_json_string writes it.
  void string(std::string_view text);
  // Hands on what the room holds; false when anything failed to go out.
  [[nodiscard]] bool finish();

  // For the escaping, which writes through these.
  void append(std::string_view bytes);
  void push_back(char c) {
    if (used_ == size_) flush();
    room_[used_++] = c;
  }

 private:
  void flush();

  std::unique_ptr<char[]> room_;
  std::size_t size_;
  std::size_t used_ = 0;
  Sink sink_;
  bool ok_ = true;
};

}  // namespace halbor::core
