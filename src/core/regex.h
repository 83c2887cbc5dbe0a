#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halbor::core {

struct RegexOptions {
  bool case_insensitive = false;  // with Unicode case folding
  bool multiline = false;         // "^" and "$" also match just after and before a line feed
};

// Byte offsets of one match: groups[0] is the whole match; a group that did not take part
// is {npos, npos}.
struct RegexMatch {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::vector<std::pair<std::size_t, std::size_t>> groups;

  std::size_t start() const { return groups[0].first; }
  std::size_t end() const { return groups[0].second; }
  // The text of a group, none when it did not take part.
  std::optional<std::string_view> group(std::string_view text, std::size_t index) const;
};

// A compiled Perl-style pattern over UTF-8 text: Unicode classes and word boundaries
// (\s, \w, \d, \b are Unicode-aware; a word character is one of Unicode's, as its
// regular-expression guideline defines them: letters and other alphabetic characters, marks,
// decimal digits, connector punctuation and the joiners), "$" only at the very end,
// leftmost-first matching.
// Subjects that are not valid UTF-8 are searched without error. Immutable and shareable
// across threads once compiled.
class Regex {
 public:
  // The compiled form may not exceed this many bytes.
  static constexpr std::size_t kSizeLimit = 10 * 1024 * 1024;

  // Fails with the engine's description of the syntax error, or with
  // "Compiled regex exceeds size limit of 10485760 bytes." for an oversized pattern.
  [[nodiscard]] static std::expected<Regex, std::string> compile(std::string_view pattern,
                                                                 RegexOptions options = {});

  // The leftmost match that starts at or after byte `start`, none when there is none.
  std::optional<RegexMatch> find(std::string_view text, std::size_t start = 0) const;
  bool is_match(std::string_view text) const { return find(text).has_value(); }

  // Number of capture groups, not counting the whole match.
  std::size_t group_count() const;
  // Index of a named group, none when the pattern has no group of that name.
  std::optional<std::size_t> group_index(std::string_view name) const;

 private:
  friend class RegexScanner;
  struct Code;
  std::shared_ptr<const Code> code_;
};

// Runs one compiled pattern over many texts with scratch space of its own, and reports the
// engine giving up (its match, depth or heap limit, as a catastrophic pattern makes it) as an
// error with the engine's text, such as "match limit exceeded", instead of as no match.
// A find that backtracks past a small limit at some start (such as "(a|a)+[0-9]" over a line
// of "a"s, which costs millions of steps per start and would cost every such line as much) is
// finished by the engine's automaton matcher, which cannot go exponential: it tells where the
// leftmost match starts, if anywhere, and the backtracking matcher then takes the match from
// there, so the matches are the same. Patterns that the automaton cannot run (back
// references, conditions, some verbs) backtrack up to the engine's full limit as before.
// Keep one per thread; it holds the pattern alive.
class RegexScanner {
 public:
  // How far a find goes: Bounded as described above; CheapOnly fails a find that passes the
  // small limit (for a search that has a slower, surer way to fall back on).
  enum class Effort { Bounded, CheapOnly };
  explicit RegexScanner(const Regex& regex, Effort effort = Effort::Bounded);
  ~RegexScanner();
  RegexScanner(const RegexScanner&) = delete;
  RegexScanner& operator=(const RegexScanner&) = delete;

  // The leftmost match that starts at or after byte `start` (a character boundary); true
  // when there is one, whose groups group() then gives.
  [[nodiscard]] std::expected<bool, std::string> find(std::string_view text, std::size_t start);
  // Byte offsets of a group of the last match; {npos, npos} when it did not take part or
  // the pattern has no such group.
  std::pair<std::size_t, std::size_t> group(std::size_t index) const;

  // The number of non-overlapping matches of the find-all iteration: each search resumes
  // where the previous match ended, and an empty match that ends where the previous match
  // ended is passed over (the search moves on by one character), so "x*" yields four
  // matches in "abc" and "a*" three in "baaac".
  [[nodiscard]] std::expected<std::size_t, std::string> count(std::string_view text);
  // The same matches, left to right: `visit` is called after each, while group() shows it.
  // Gives the number of matches.
  template <class Visit>
  [[nodiscard]] std::expected<std::size_t, std::string> for_each(std::string_view text,
                                                                 Visit&& visit);

 private:
  struct Iteration {
    std::size_t position = 0;
    std::optional<std::size_t> last_end;
  };
  [[nodiscard]] std::expected<bool, std::string> next(std::string_view text, Iteration& state);

  [[nodiscard]] int match(std::string_view text, std::size_t start, std::uint32_t limit,
                          std::uint32_t options = 0);
  // The find through the automaton; none when it cannot run the pattern or the text.
  [[nodiscard]] std::optional<std::expected<bool, std::string>> guided_find(std::string_view text,
                                                                            std::size_t start);

  struct Scratch;
  std::shared_ptr<const Regex::Code> code_;
  std::unique_ptr<Scratch> scratch_;
  Effort effort_ = Effort::Bounded;
};

template <class Visit>
std::expected<std::size_t, std::string> RegexScanner::for_each(std::string_view text,
                                                               Visit&& visit) {
  Iteration state;
  std::size_t matches = 0;
  for (;;) {
    auto found = next(text, state);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return matches;
    ++matches;
    visit();
  }
}

// The pattern that matches `literal` exactly.
std::string regex_escape(std::string_view literal);

}  // namespace halbor::core
