#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex.h"

namespace halbor::workspace {

// A replacement text with its "$" references resolved against one pattern: "$$" is "$",
// "$name" and "${name}" the text of a group (a name of digits only is a group number, 0 the
// whole match; the unbraced name is the longest run of ASCII letters, digits and "_", so
// "$1a" names the group "1a"), a group that does not exist or did not take part inserts
// nothing, and a "$" that begins no reference stays as it is.
class ReplacementTemplate {
 public:
  ReplacementTemplate(std::string_view text, const core::Regex& regex);
  // A replacement without references: `text` is inserted exactly as it is.
  static ReplacementTemplate literal(std::string_view text);

  // Appends the expansion for the scanner's current match within `subject`.
  void expand(std::string_view subject, const core::RegexScanner& scanner, std::string& out) const;

 private:
  ReplacementTemplate() = default;
  static constexpr std::size_t kLiteral = static_cast<std::size_t>(-1);
  static constexpr std::size_t kNoGroup = static_cast<std::size_t>(-2);
  struct Piece {
    std::size_t group = kLiteral;  // or kNoGroup for a reference to nothing
    std::string literal;
  };
  void add_literal(std::string_view text);

  std::vector<Piece> pieces_;
};

}  // namespace halbor::workspace
