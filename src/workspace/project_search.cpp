#include "workspace/project_search.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "core/project_path.h"
#include "core/text.h"
#include "platform/memory.h"
#include "workspace/file_walk.h"

namespace halbor::workspace {
namespace {

// Lines are searched one by one, each as a text of its own. Most lines hold no match, so
// where it gives the same answer the whole text is searched first and only the lines where
// that search finds something are searched alone. That holds when every match within a
// line alone is also a match of the whole-text search at the same place: true for literal
// text and for patterns built from characters, classes, groups, alternation, greedy or lazy
// repetition, backreferences, positive lookaround, "^" (with line-feed anchoring) and the
// word boundaries (a line end is a non-word character either way). It fails for what looks
// past a line's end and may fail there, such as negative lookaround, atomic and possessive
// forms and the absolute anchors; "$" holds only where no line ends with a carriage return.

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Conservative: anything not known to be safe searches each line.
LineScan classify_pattern(std::string_view pattern) {
  bool dollar = false;
  const auto at = [&](std::size_t i) { return i < pattern.size() ? pattern[i] : '\0'; };
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    const char next = at(i + 1);
    if (c == '\\') {
      if (std::strchr("zZAGK", next) != nullptr && next != '\0') return LineScan::EachLine;
      if (next == 'g' && (at(i + 2) == '<' || at(i + 2) == '\'')) return LineScan::EachLine;
      ++i;  // the escaped character is literal
      continue;
    }
    if (c == '$') dollar = true;
    if ((c == '*' || c == '+' || c == '?' || c == '}') && next == '+') return LineScan::EachLine;
    if (c == '(' && next == '*') return LineScan::EachLine;
    if (c != '(' || next != '?') continue;
    const char kind = at(i + 2);
    if (kind == ':' || kind == '=' || kind == '\'' || kind == '#') continue;
    if (kind == '<' && (at(i + 3) == '=' || is_name_start(at(i + 3)))) continue;
    if (kind == 'P' && (at(i + 3) == '<' || at(i + 3) == '=')) continue;
    // Option settings such as (?i) or (?s-x:...); "m" and "^" change what "^" means.
    std::size_t j = i + 2;
    while (j < pattern.size() && std::strchr("insxJU-", pattern[j]) != nullptr) ++j;
    if (j > i + 2 && (at(j) == ')' || at(j) == ':')) continue;
    return LineScan::EachLine;
  }
  return dollar ? LineScan::WholeTextWithoutCarriageReturns : LineScan::WholeText;
}

std::string_view line_without_end(std::string_view text, std::size_t start, std::size_t end) {
  std::string_view line = text.substr(start, end - start);
  if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Where one worker writes the records of the files it searched: blocks that never move, so
// that the answer is these records as they lie, in candidate order, and is copied only where
// a transport needs it as one text. A file's records are written in place, one part each.
class RecordBlocks {
 public:
  // Starts a file's part, with the comma that goes before it.
  void begin() {
    part_start_ = used_;
    append(",");
  }
  // Room for `bytes` more at the end of the part; it moves to a new block when this one
  // lacks the room.
  char* room(std::size_t bytes) {
    if (capacity_ - used_ < bytes) grow(bytes);
    if (used_ + bytes > prepared_) prepare(used_ + bytes);
    return block_ + used_;
  }
  // The part now ends at `end` (within the room given last).
  void wrote(const char* end) { used_ = static_cast<std::size_t>(end - block_); }
  void append(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  // The part since begin().
  std::string_view end() const { return {block_ + part_start_, used_ - part_start_}; }

  void move_into(std::vector<std::unique_ptr<char[]>>& owner) {
    std::move(blocks_.begin(), blocks_.end(), std::back_inserter(owner));
    blocks_.clear();
  }

 private:
  void grow(std::size_t bytes) {
    const std::size_t part = used_ - part_start_;
    // Small at first: a large page taken by each worker would weigh more than the answer of
    // a small search.
    capacity_ =
        std::max(std::min(capacity_ * 4, kLargestBlock), std::max(kFirstBlock, part + bytes));
    auto block = std::make_unique_for_overwrite<char[]>(capacity_);
    platform::prefer_large_pages(block.get(), capacity_);
    if (part > 0) std::memcpy(block.get(), block_ + part_start_, part);
    // A block that held nothing but the part moved out of it is let go.
    if (part_start_ == 0 && !blocks_.empty()) blocks_.pop_back();
    blocks_.push_back(std::move(block));
    block_ = blocks_.back().get();
    part_start_ = 0;
    used_ = part;
    prepared_ = part;
  }
  // Pages are taken a stretch at a time ahead of the writing: a fault for each page costs
  // more than the records written into it.
  void prepare(std::size_t end) {
    const std::size_t until = std::min(capacity_, std::max(end, prepared_ + kPrepared));
    platform::prepare_pages(block_ + prepared_, until - prepared_);
    prepared_ = until;
  }

  static constexpr std::size_t kFirstBlock = std::size_t{64} << 10;
  // Address space only: pages are taken as records fill them.
  static constexpr std::size_t kLargestBlock = std::size_t{32} << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::size_t part_start_ = 0;
  std::size_t prepared_ = 0;  // of the current block
  static constexpr std::size_t kPrepared = std::size_t{256} << 10;
};

// Writes one SearchMatch object per line as a part of `out`: file_path, relative_path,
// line_number, line_text and match_count, in that order. `prefix` is a scratch buffer.
void write_search_matches(RecordBlocks& out, std::string& prefix, std::string_view file_path,
                          std::string_view relative_path, const std::vector<LineMatch>& lines) {
  prefix.assign("{\"file_path\":");
  core::append_json_string(prefix, file_path);
  prefix.append(",\"relative_path\":");
  core::append_json_string(prefix, relative_path);
  prefix.append(",\"line_number\":");
  constexpr std::string_view kText = ",\"line_text\":";
  constexpr std::string_view kCount = ",\"match_count\":";
  constexpr std::size_t kNumber = 20;  // digits of the largest 64-bit number
  out.begin();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineMatch& line = lines[i];
    if (i > 0) out.append(",");
    out.append(prefix);
    // The line's own text is valid UTF-8: the file's is.
    char* at = out.room(kNumber + kText.size() + core::json_string_bound(line.line_text.size()) +
                        kCount.size() + kNumber + 1);
    at = std::to_chars(at, at + kNumber, line.line_number).ptr;
    at = std::copy(kText.begin(), kText.end(), at);
    at = core::write_json_string(at, line.line_text);
    at = std::copy(kCount.begin(), kCount.end(), at);
    at = std::to_chars(at, at + kNumber, line.match_count).ptr;
    *at++ = '}';
    out.wrote(at);
  }
}

// The scratch space of one worker. Where the whole-text search needs more than a plain
// find, the lines are searched one by one instead.
struct Matcher {
  core::RegexScanner line;
  std::optional<core::RegexScanner> whole;
  // A case-sensitive literal, found by a plain byte search: its matches are the engine's
  // (a valid UTF-8 needle only ever matches at character boundaries).
  std::string_view literal;
  std::vector<LineMatch> hits;  // of the file being searched
  std::string prefix;           // of its records
  RecordBlocks kept;            // the records of every file it searched
  Matcher(const core::Regex& line_regex, const std::optional<core::Regex>& whole_regex,
          std::string_view literal_text)
      : line(line_regex), literal(literal_text) {
    if (whole_regex) whole.emplace(*whole_regex, core::RegexScanner::Effort::CheapOnly);
  }
};

// The line feeds in [from, to) of `text`, eight bytes at a time: most of a search's time
// went to counting them one by one.
std::uint64_t count_line_feeds(std::string_view text, std::size_t from, std::size_t to) {
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kFeeds = 0x0A0A0A0A0A0A0A0AULL;
  std::uint64_t count = 0;
  const char* at = text.data() + from;
  const char* const end = text.data() + to;
  for (; end - at >= 8; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    const std::uint64_t x = word ^ kFeeds;  // a zero byte where a line feed was
    // The high bit of each byte that is zero, and of no other: no sum carries past a byte.
    const std::uint64_t zeros = ~(((x & kLow) + kLow) | x | kLow);
    // Their number, summed into the top byte (a bit count instruction is not in the base set).
    count += ((zeros >> 7) * 0x0101010101010101ULL) >> 56;
  }
  for (; at < end; ++at) count += *at == '\n' ? 1 : 0;
  return count;
}

// Finds a literal where memmem finds it (its leftmost occurrence), but by skipping to its
// rarest byte with the system's vectorised byte search; where that byte turns out to be
// common, memmem takes over.
class LiteralFinder {
 public:
  explicit LiteralFinder(std::string_view literal) : literal_(literal) {
    for (std::size_t i = 1; i < literal.size(); ++i) {
      if (rank(literal[i]) < rank(literal[rare_])) rare_ = i;
    }
  }

  // The start of the first occurrence at or after `from`, npos when there is none.
  std::size_t find(std::string_view in, std::size_t from) const {
    const std::size_t size = literal_.size();
    if (from > in.size() || in.size() - from < size) return std::string_view::npos;
    const std::size_t last = in.size() - size;  // the last start that fits
    const char rare = literal_[rare_];
    int misses = 0;
    for (std::size_t start = from; start <= last;) {
      const void* hit = std::memchr(in.data() + start + rare_, rare, last - start + 1);
      if (hit == nullptr) return std::string_view::npos;
      start = static_cast<std::size_t>(static_cast<const char*>(hit) - in.data()) - rare_;
      if (std::memcmp(in.data() + start, literal_.data(), size) == 0) return start;
      ++start;
      if (++misses == kMisses) {
        const char* at =
            platform::find_bytes(in.data() + start, in.size() - start, literal_.data(), size);
        return at != nullptr ? static_cast<std::size_t>(at - in.data()) : std::string_view::npos;
      }
    }
    return std::string_view::npos;
  }

 private:
  // How common a byte is in source text, roughly: lower is rarer.
  static int rank(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ') return 9;
    if (std::strchr("etaoinsrl", c) != nullptr && byte != 0) return 8;
    if (byte >= 'a' && byte <= 'z') return 7;
    if (std::strchr("\n\t()[]{};:,.=_'\"/", c) != nullptr && byte != 0) return 6;
    if (byte >= '0' && byte <= '9') return 5;
    if (byte >= 'A' && byte <= 'Z') return 4;
    if (byte >= 0x80) return 3;
    return 2;
  }

  static constexpr int kMisses = 32;
  std::string_view literal_;
  std::size_t rare_ = 0;  // the offset of the byte searched for
};

std::size_t line_end(std::string_view text, std::size_t from) {
  const auto* feed =
      static_cast<const char*>(std::memchr(text.data() + from, '\n', text.size() - from));
  return feed != nullptr ? static_cast<std::size_t>(feed - text.data()) : text.size();
}

// The lines that hold the literal, each with its number of non-overlapping occurrences.
void search_literal(std::string_view literal, std::string_view text, std::vector<LineMatch>& hits) {
  const LiteralFinder finder(literal);
  const auto find = [&](std::string_view in, std::size_t from) { return finder.find(in, from); };
  std::uint64_t line_number = 1;  // of the line that begins at `numbered`
  std::size_t numbered = 0;
  for (std::size_t position = 0; position < text.size();) {
    const std::size_t match = find(text, position);
    if (match == std::string_view::npos) break;
    const char* feed_before =
        platform::find_last_byte(text.data() + position, match - position, '\n');
    const std::size_t start =
        feed_before != nullptr ? static_cast<std::size_t>(feed_before - text.data()) + 1 : position;
    line_number += count_line_feeds(text, numbered, start);
    numbered = start;
    const std::size_t end = line_end(text, start);
    // A literal with a line end in it never matches within a line.
    const std::string_view line = line_without_end(text, start, end);
    std::uint64_t count = 0;
    for (std::size_t at = find(line, 0); at != std::string_view::npos;
         at = find(line, at + literal.size())) {
      ++count;
    }
    if (count > 0) hits.push_back(LineMatch{line_number, core::trim(line), count});
    position = end + 1;
  }
}

// Counts the matches in one line and records the line when there are some.
std::expected<void, std::string> count_line(core::RegexScanner& scanner, std::string_view line,
                                            std::uint64_t line_number,
                                            std::vector<LineMatch>& hits) {
  auto count = scanner.count(line);
  if (!count) return std::unexpected(std::move(count.error()));
  if (*count > 0) hits.push_back(LineMatch{line_number, core::trim(line), *count});
  return {};
}

std::expected<void, std::string> search_each_line(core::RegexScanner& scanner,
                                                  std::string_view text,
                                                  std::vector<LineMatch>& hits) {
  std::uint64_t line_number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const auto* feed =
        static_cast<const char*>(std::memchr(text.data() + start, '\n', text.size() - start));
    const std::size_t end =
        feed != nullptr ? static_cast<std::size_t>(feed - text.data()) : text.size();
    if (auto counted = count_line(scanner, line_without_end(text, start, end), ++line_number, hits);
        !counted) {
      return counted;
    }
    start = end + 1;
  }
  return {};
}

// Searches the whole text and then each line where it found something (see LineScan).
// Gives false when the whole-text search gave up, which says nothing about the lines.
std::expected<bool, std::string> search_hit_lines(Matcher& matcher, std::string_view text,
                                                  std::vector<LineMatch>& hits) {
  std::uint64_t line_number = 1;  // of the line that begins at `numbered`
  std::size_t numbered = 0;
  for (std::size_t position = 0; position < text.size();) {
    auto found = matcher.whole->find(text, position);
    if (!found) return false;
    if (!*found) break;
    const std::size_t match = matcher.whole->group(0).first;
    const char* feed_before =
        platform::find_last_byte(text.data() + position, match - position, '\n');
    const std::size_t start =
        feed_before != nullptr ? static_cast<std::size_t>(feed_before - text.data()) + 1 : position;
    if (start >= text.size()) break;
    line_number += count_line_feeds(text, numbered, start);
    numbered = start;
    const auto* feed =
        static_cast<const char*>(std::memchr(text.data() + start, '\n', text.size() - start));
    const std::size_t end =
        feed != nullptr ? static_cast<std::size_t>(feed - text.data()) : text.size();
    if (auto counted =
            count_line(matcher.line, line_without_end(text, start, end), line_number, hits);
        !counted) {
      return std::unexpected(std::move(counted.error()));
    }
    position = end + 1;
  }
  return true;
}

std::expected<void, std::string> search_text(Matcher& matcher, LineScan scan, std::string_view text,
                                             std::vector<LineMatch>& hits) {
  if (!matcher.literal.empty()) {
    search_literal(matcher.literal, text, hits);
    return {};
  }
  const bool whole_text =
      matcher.whole &&
      (scan == LineScan::WholeText || (scan == LineScan::WholeTextWithoutCarriageReturns &&
                                       std::memchr(text.data(), '\r', text.size()) == nullptr));
  if (whole_text) {
    auto searched = search_hit_lines(matcher, text, hits);
    if (!searched) return std::unexpected(std::move(searched.error()));
    if (*searched) return {};
    hits.clear();
  }
  return search_each_line(matcher.line, text, hits);
}

// The records of the files in candidate order, written to the answer as soon as every file
// before them is done.
class OrderedAnswer {
 public:
  explicit OrderedAnswer(core::AnswerStream& out) : out_(out) { out_.add("["); }
  // Candidate `index` is done, with `records` its records after a comma (see RecordBlocks),
  // empty when it has none.
  void finish(std::size_t index, std::string_view records) {
    std::lock_guard lock(mutex_);
    if (index >= parts_.size()) {
      const std::size_t size = std::max(index + 1, parts_.size() * 2);
      parts_.resize(size);
      done_.resize(size);
    }
    parts_[index] = records;
    done_[index] = true;
    while (next_ < parts_.size() && done_[next_]) write(parts_[next_++]);
  }
  // What is left, then the array's end. REQUIRES: every file is done.
  void end() {
    std::lock_guard lock(mutex_);
    while (next_ < parts_.size()) write(parts_[next_++]);
    out_.add("]");
  }

 private:
  void write(std::string_view part) {
    if (part.empty()) return;
    out_.add(first_ ? part.substr(1) : part);
    first_ = false;
  }

  core::AnswerStream& out_;
  std::mutex mutex_;
  std::vector<std::string_view> parts_;
  std::vector<bool> done_;
  std::size_t next_ = 0;  // the first candidate not yet written
  bool first_ = true;
};

}  // namespace

std::string search_pattern_text(std::string_view query, const PatternOptions& options) {
  std::string pattern = options.regex ? std::string(query) : core::regex_escape(query);
  if (options.whole_word) pattern = "\\b(?:" + pattern + ")\\b";
  return pattern;
}

std::expected<core::Regex, core::CommandError> build_search_regex(std::string_view query,
                                                                  const PatternOptions& options) {
  auto compiled = core::Regex::compile(search_pattern_text(query, options),
                                       {.case_insensitive = !options.case_sensitive});
  if (!compiled) return core::command_error("Invalid search expression: " + compiled.error());
  return *std::move(compiled);
}

std::string search_expression_failure(std::string_view file_path, std::string_view cause) {
  return fmt::format("Search expression failed on {}: {}", file_path, cause);
}

std::expected<PreparedSearch, core::CommandError> prepare_project_search(const SearchQuery& query) {
  auto root = core::resolve_project_path(query.project_path);
  if (!root) return std::unexpected(std::move(root.error()));
  PreparedSearch search;
  search.root = *std::move(root);
  if (query.text.empty()) return search;
  const PatternOptions& options = query.pattern;
  auto line_regex = build_search_regex(query.text, options);
  if (!line_regex) return std::unexpected(std::move(line_regex.error()));
  search.line_regex = *std::move(line_regex);

  if (!options.regex) {
    search.whole_regex = search.line_regex;  // a literal has no anchors that lines could change
  } else if (search.line_scan = classify_pattern(query.text);
             search.line_scan != LineScan::EachLine) {
    if (auto compiled = core::Regex::compile(
            search_pattern_text(query.text, options),
            {.case_insensitive = !options.case_sensitive, .multiline = true})) {
      search.whole_regex = *std::move(compiled);
    }
  }
  if (!options.regex && options.case_sensitive && !options.whole_word) search.literal = query.text;
  search.filters = PathFilters(query.files_to_include, query.files_to_exclude);
  return search;
}

void run_prepared_search(const PreparedSearch& search, core::AnswerStream& out) {
  if (!search.line_regex) {
    out.add("[]");
    return out.end();
  }
  std::vector<std::unique_ptr<Matcher>> matchers;
  for (std::size_t i = 0; i < selection_workers(); ++i) {
    matchers.push_back(
        std::make_unique<Matcher>(*search.line_regex, search.whole_regex, search.literal));
  }
  OrderedAnswer answer(out);
  auto selected = for_each_selected_file(
      search.root, search.filters,
      [&](std::size_t worker, SelectedFile& file) -> std::expected<void, core::CommandError> {
        Matcher& matcher = *matchers[worker];
        matcher.hits.clear();
        if (auto searched = search_text(matcher, search.line_scan, file.text, matcher.hits);
            !searched) {
          return core::command_error(
              search_expression_failure(core::path_text(*file.path), searched.error()));
        }
        if (matcher.hits.empty()) {
          answer.finish(file.index, {});
          return {};
        }
        write_search_matches(matcher.kept, matcher.prefix, core::path_text(*file.path),
                             file.relative_path, matcher.hits);
        answer.finish(file.index, matcher.kept.end());
        return {};
      },
      [&](std::size_t index) { answer.finish(index, {}); });
  // What was written stays readable with the stream, whatever the end.
  auto blocks = std::make_shared<std::vector<std::unique_ptr<char[]>>>();
  for (const auto& matcher : matchers) matcher->kept.move_into(*blocks);
  out.keep(std::move(blocks));
  if (!selected) return out.fail(std::move(selected.error().message));
  answer.end();
  out.end();
}

std::expected<core::JsonText, core::CommandError> run_project_search(const SearchQuery& query) {
  auto search = prepare_project_search(query);
  if (!search) return std::unexpected(std::move(search.error()));
  auto out = std::make_shared<core::AnswerStream>();
  run_prepared_search(*search, *out);
  if (out->state() == core::AnswerStream::State::Failed) {
    return core::command_error(out->failure());
  }
  return core::JsonText{{}, core::AnswerStream::written(out)};
}

}  // namespace halbor::workspace
