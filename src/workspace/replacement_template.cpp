/*
 * Turns a replacement text into a list of pieces once, against one compiled pattern, so that each
 * match needs no parsing again. Each piece is either literal text or a group index, where kNoGroup
 * marks a reference that names nothing. Adjacent literal text is merged into one piece. The
 * constructor or literal() builds the list; expand then walks it for each match, reading group
 * spans from a scanner that must already sit on that match, and appends to the caller's string.
 */
#include "workspace/replacement_template.h"

#include <charconv>
#include <optional>

namespace halbor::workspace {
namespace {

bool is_name_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A group number when the name is one (an optional "+" and decimal digits that fit).
std::optional<std::size_t> group_number(std::string_view name) {
  // A leading "+" is dropped, so "+3" is group 3; "+" alone leaves an empty name and is rejected.
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  // Digits too many for size_t overflow here and give nullopt, so the name is then looked up as a
  // named group.
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return number;
}

}  // namespace

ReplacementTemplate::ReplacementTemplate(std::string_view text, const core::Regex& regex) {
  const auto resolve = [&](std::string_view name) -> std::size_t {
    if (auto number = group_number(name)) {
      // Group 0 is the whole match; a number above the group count inserts nothing, e.g. "$5"
      // against a pattern with two groups.
      return *number <= regex.group_count() ? *number : kNoGroup;
    }
    return regex.group_index(name).value_or(kNoGroup);
  };
  while (!text.empty()) {
    const std::size_t dollar = text.find('$');
    if (dollar == std::string_view::npos) break;
    add_literal(text.substr(0, dollar));
    text.remove_prefix(dollar);
    // "$$" gives one literal "$" and skips both characters, so "$$1" is "$1" as text, not group 1.
    if (text.size() > 1 && text[1] == '$') {
      add_literal("$");
      text.remove_prefix(2);
      continue;
    }
    std::optional<std::pair<std::string_view, std::size_t>> reference;  // name, length
    if (text.size() > 1 && text[1] == '{') {
      const std::size_t close = text.find('}', 2);
      // Without a closing "}", no reference is taken: the "$" stays literal and the "{" is read as
      // ordinary text.
      if (close != std::string_view::npos) reference.emplace(text.substr(2, close - 2), close + 1);
    } else {
      std::size_t end = 1;
      while (end < text.size() && is_name_character(text[end])) ++end;
      // A "$" followed by no name character, as in "$-" or a trailing "$", begins no reference.
      if (end > 1) reference.emplace(text.substr(1, end - 1), end);
    }
    if (!reference) {
      add_literal("$");
      text.remove_prefix(1);
      continue;
    }
    pieces_.push_back(Piece{resolve(reference->first), {}});
    text.remove_prefix(reference->second);
  }
  add_literal(text);
}

ReplacementTemplate ReplacementTemplate::literal(std::string_view text) {
  ReplacementTemplate replacement;
  replacement.add_literal(text);
  return replacement;
}

void ReplacementTemplate::add_literal(std::string_view text) {
  if (text.empty()) return;
  // Merging keeps literals in one piece: "a$$b" becomes the single literal "a$b".
  if (!pieces_.empty() && pieces_.back().group == kLiteral) {
    pieces_.back().literal.append(text);
  } else {
    pieces_.push_back(Piece{kLiteral, std::string(text)});
  }
}

void ReplacementTemplate::expand(std::string_view subject, const core::RegexScanner& scanner,
                                 std::string& out) const {
  for (const Piece& piece : pieces_) {
    if (piece.group == kLiteral) {
      out.append(piece.literal);
    } else if (piece.group != kNoGroup) {
      const auto [start, end] = scanner.group(piece.group);
      // A group that did not take part in the match has a start of npos and adds nothing.
      if (start != core::RegexMatch::npos) out.append(subject.substr(start, end - start));
    }
  }
}

}  // namespace halbor::workspace
