#include "project/pub_lock.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

namespace halbor::project {
namespace {

using core::YamlValue;

// Nesting never goes deeper in a lock (packages / name / description / field); a flow
// mapping counts as a level like a block one.
constexpr std::size_t kMaxDepth = 6;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool is_key_char(char c) { return is_letter(c) || is_digit(c) || c == '-' || c == '.'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Plain words that some YAML readers take for something other than a string, in any letter
// case; no key that pub writes is one.
bool is_special_word(std::string_view word) {
  if (word.size() > 5) return false;
  for (std::string_view special : {"null", "true", "false", "yes", "no", "on", "off", "y", "n"}) {
    if (std::ranges::equal(word, special, [](char a, char b) { return lower(a) == b; })) {
      return true;
    }
  }
  return false;
}

std::size_t count_digits(std::string_view text, std::size_t from, bool (*digit)(char)) {
  std::size_t end = from;
  while (end < text.size() && digit(text[end])) ++end;
  return end - from;
}

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_hex_digit(char c) { return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'f'); }

// The core schema's numbers, spelled as the YAML reader resolves them: decimal integers and
// floats with an optional exponent, 0o and 0x integers, .inf and .nan.
bool is_number_spelling(std::string_view text) {
  if (text.starts_with("0o")) {
    return text.size() > 2 && count_digits(text, 2, is_octal_digit) == text.size() - 2;
  }
  if (text.starts_with("0x")) {
    return text.size() > 2 && count_digits(text, 2, is_hex_digit) == text.size() - 2;
  }
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return true;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text == ".inf" || text == ".Inf" || text == ".INF") return true;
  std::size_t at = count_digits(text, 0, is_digit);
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction = count_digits(text, at + 1, is_digit);
    if (at == 0 && fraction == 0) return false;
    at += 1 + fraction;
  } else if (at == 0) {
    return false;
  }
  if (at < text.size() && lower(text[at]) == 'e') {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    const std::size_t exponent = count_digits(text, at, is_digit);
    if (exponent == 0) return false;
    at += exponent;
  }
  return at == text.size();
}

// Whether the YAML reader resolves a plain scalar to a string rather than to null, a boolean
// or a number.
bool plain_is_string(std::string_view text) {
  for (std::string_view word :
       {"~", "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE"}) {
    if (text == word) return false;
  }
  return !is_number_spelling(text);
}

// A scalar value as read: whether it is a string, and its text. A single-quoted text with a
// doubled quote is unquoted only when it is wanted.
struct Scalar {
  bool is_string = false;
  std::string_view text;
  bool doubled_quotes = false;

  std::string value() const {
    if (!doubled_quotes) return std::string(text);
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
      out += text[at];
      if (text[at] == '\'') ++at;
    }
    return out;
  }
};

// What a mapping of the lock is to the reading.
enum class Role { Document, Packages, Package, Other };

// A mapping being read. A repeated key is invalid YAML: the few keys of most mappings are
// compared in place, many through a set built once they are many; package names through the
// packages read. Keys are views into the text, which outlives the walk.
struct Level {
  Role role = Role::Other;
  std::size_t indent = 0;  // the column of a block mapping's keys
  // A package's entry among the versions, given its text once its version is read. No other
  // package is entered while its mapping is open, so the entry stays where it is.
  LockedVersions::iterator package;
  bool version_stated = false;
  std::vector<std::string_view> keys;
  std::unordered_set<std::string_view> many_keys;

  static constexpr std::size_t kFewKeys = 16;

  void reset() {
    role = Role::Other;
    version_stated = false;
    keys.clear();
    many_keys.clear();
  }

  bool add_key(std::string_view key) {
    if (keys.size() < kFewKeys) {
      if (std::ranges::find(keys, key) != keys.end()) return false;
    } else {
      if (many_keys.empty()) many_keys.insert(keys.begin(), keys.end());
      if (!many_keys.insert(key).second) return false;
    }
    keys.push_back(key);
    return true;
  }
};

// A key just read in the innermost mapping, with what a mapping as its value would be.
struct Entry {
  std::string_view key;
  Role child_role = Role::Other;
  LockedVersions::iterator package;
};

// The lock as a YAML subset: block mappings at any consistent indentation, flow mappings on
// one line, plain, single- and double-quoted scalars on one line (no escapes), comments and
// blank lines anywhere. Every step that meets anything else gives up, so the caller hands
// the text to the general reader.
class LockReader {
 public:
  std::optional<PubLockContent> read(std::string_view text);

 private:
  bool line(std::string_view line);
  bool key(std::string_view line, std::size_t& at, bool flow, Entry& entry);
  bool scalar(std::string_view line, std::size_t& at, bool flow, Scalar& value) const;
  bool flow_mapping(std::string_view line, std::size_t& at, const Entry& entry);
  bool value(std::string_view line, std::size_t& at, bool flow, const Entry& entry);

  Level& top() { return levels_[open_ - 1]; }
  bool open(const Entry& entry, std::size_t indent);
  void close();
  void close_to(std::size_t depth) {
    while (open_ > depth) close();
  }
  void set_scalar(const Entry& entry, const Scalar& value);

  PubLockContent content_;
  // The open mappings, the document first; each level's storage is kept for the next mapping
  // at its depth.
  std::array<Level, kMaxDepth + 1> levels_;
  std::size_t open_ = 1;
  bool document_has_keys_ = false;
  // A block key with nothing after its colon: its value is the mapping on the next, deeper
  // lines, or null.
  std::optional<Entry> pending_;
};

bool LockReader::open(const Entry& entry, std::size_t indent) {
  if (open_ > kMaxDepth) return false;
  Level& child = levels_[open_++];
  child.role = entry.child_role;
  child.indent = indent;
  child.package = entry.package;
  if (entry.child_role == Role::Packages) content_.has_packages = true;
  return true;
}

// Each package is entered among the versions when its name is read; one that states none
// moves to the others when its mapping ends.
void LockReader::close() {
  Level& done = levels_[--open_];
  if (done.role == Role::Package && !done.version_stated) {
    content_.without_version.insert(done.package->first);
    content_.versions.erase(done.package);
  }
  done.reset();
}

void LockReader::set_scalar(const Entry& entry, const Scalar& value) {
  Level& parent = top();
  if (parent.role == Role::Packages) {
    // A package whose entry is a single value states no version.
    content_.without_version.insert(entry.package->first);
    content_.versions.erase(entry.package);
  } else if (parent.role == Role::Package && entry.key == "version" && value.is_string) {
    // A stated version that is a string; a boolean, number, null or mapping is none.
    parent.package->second = value.value();
    parent.version_stated = true;
  }
}

// A key at `at` in the innermost mapping: a plain word, or a quoted text without escapes,
// then its colon and a blank (or the line's end, in a block). Leaves `at` after the colon.
bool LockReader::key(std::string_view line, std::size_t& at, bool flow, Entry& entry) {
  std::string_view key;
  const char quote = line[at];
  if (quote == '"' || quote == '\'') {
    const std::size_t close = line.find(quote, at + 1);
    if (close == std::string_view::npos) return false;
    key = line.substr(at + 1, close - at - 1);
    if (key.empty() || key.find('\\') != std::string_view::npos) return false;
    // A doubled single quote would be one quote of the key.
    if (quote == '\'' && close + 1 < line.size() && line[close + 1] == '\'') return false;
    at = close + 1;
  } else {
    std::size_t end = at;
    while (end < line.size() && is_key_char(line[end])) ++end;
    key = line.substr(at, end - at);
    if (key.empty() || !is_letter(key.front()) || is_special_word(key)) return false;
    at = end;
  }
  if (at >= line.size() || line[at] != ':') return false;
  ++at;
  if (at < line.size() ? line[at] != ' ' : flow) return false;

  Level& parent = top();
  entry = Entry{};
  entry.key = key;
  if (parent.role == Role::Packages) {
    std::string name(key);
    if (content_.without_version.contains(name)) return false;
    bool added = false;
    std::tie(entry.package, added) = content_.versions.try_emplace(std::move(name));
    if (!added) return false;
    entry.child_role = Role::Package;
  } else {
    if (!parent.add_key(key)) return false;
    if (parent.role == Role::Document) {
      document_has_keys_ = true;
      if (key == "packages") entry.child_role = Role::Packages;
    }
  }
  return true;
}

bool is_plain_start(char c) {
  return is_letter(c) || is_digit(c) || c == '.' || c == '/' || c == '^' || c == '<' || c == '=' ||
         c == '+' || c == '-' || c == '~' || static_cast<unsigned char>(c) >= 0x80;
}

// Characters a plain scalar keeps as text, those of versions, hashes, paths and addresses:
// no indicator of another construct, no comment, and in a flow mapping nothing that would
// end the entry. A colon is text in a block when no blank follows it.
bool is_plain_char(std::string_view line, std::size_t at, bool flow) {
  const char c = line[at];
  if (is_key_char(c) || static_cast<unsigned char>(c) >= 0x80) return true;
  switch (c) {
    case ' ':
    case '+':
    case '/':
    case '~':
    case '=':
    case '^':
    case '<':
    case '>':
    case '@':
      return true;
    case ':':
      return !flow && at + 1 < line.size() && line[at + 1] != ' ';
    default:
      return false;
  }
}

// A scalar at `at`; leaves `at` after it, before any blank that follows it.
bool LockReader::scalar(std::string_view line, std::size_t& at, bool flow, Scalar& value) const {
  const char quote = line[at];
  if (quote == '"') {
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) return false;
    value = Scalar{.is_string = true, .text = line.substr(at + 1, close - at - 1)};
    if (value.text.find('\\') != std::string_view::npos) return false;
    at = close + 1;
    return true;
  }
  if (quote == '\'') {
    std::size_t close = at + 1;
    bool doubled = false;
    while (true) {
      close = line.find('\'', close);
      if (close == std::string_view::npos) return false;
      if (close + 1 < line.size() && line[close + 1] == '\'') {
        doubled = true;
        close += 2;
        continue;
      }
      break;
    }
    value = Scalar{
        .is_string = true, .text = line.substr(at + 1, close - at - 1), .doubled_quotes = doubled};
    at = close + 1;
    return true;
  }
  // A dash starts a scalar only when text follows it at once.
  if (!is_plain_start(quote) || (quote == '-' && (at + 1 >= line.size() || line[at + 1] == ' ' ||
                                                  !is_plain_char(line, at + 1, flow)))) {
    return false;
  }
  std::size_t end = at;
  while (end < line.size() && is_plain_char(line, end, flow)) ++end;
  std::size_t trimmed = end;
  while (line[trimmed - 1] == ' ') --trimmed;
  const std::string_view text = line.substr(at, trimmed - at);
  value = Scalar{.is_string = plain_is_string(text), .text = text};
  at = trimmed;
  return true;
}

std::size_t skip_blanks(std::string_view line, std::size_t at) {
  while (at < line.size() && line[at] == ' ') ++at;
  return at;
}

// The flow mapping at `at` (its opening brace), whole on this line, as the value of `entry`.
bool LockReader::flow_mapping(std::string_view line, std::size_t& at, const Entry& entry) {
  if (!open(entry, 0)) return false;
  at = skip_blanks(line, at + 1);
  if (at < line.size() && line[at] == '}') {
    ++at;
    close();
    return true;
  }
  while (true) {
    Entry inner;
    if (at >= line.size() || !key(line, at, true, inner)) return false;
    at = skip_blanks(line, at);
    if (at >= line.size()) return false;
    if (!value(line, at, true, inner)) return false;
    at = skip_blanks(line, at);
    if (at >= line.size()) return false;
    if (line[at] == '}') break;
    if (line[at] != ',') return false;
    at = skip_blanks(line, at + 1);
  }
  ++at;
  close();
  return true;
}

// The value at `at` of `entry`: a flow mapping or a scalar.
bool LockReader::value(std::string_view line, std::size_t& at, bool flow, const Entry& entry) {
  if (line[at] == '{') return flow_mapping(line, at, entry);
  Scalar scalar_value;
  if (!scalar(line, at, flow, scalar_value)) return false;
  set_scalar(entry, scalar_value);
  return true;
}

bool LockReader::line(std::string_view line) {
  // Tabs, a carriage return inside the line (a line break to YAML) and other controls are
  // left to the general reader.
  if (std::ranges::any_of(
          line, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return false;
  }
  const std::size_t indent = skip_blanks(line, 0);
  if (indent == line.size() || line[indent] == '#') return true;

  if (!document_has_keys_) levels_[0].indent = indent;
  if (pending_) {
    const Entry entry = *std::exchange(pending_, std::nullopt);
    if (indent > top().indent) {
      if (!open(entry, indent)) return false;
    } else {
      set_scalar(entry, Scalar{});
    }
  }
  while (open_ > 1 && indent < top().indent) close();
  if (indent != top().indent) return false;

  std::size_t at = indent;
  Entry entry;
  if (!key(line, at, false, entry)) return false;
  at = skip_blanks(line, at);
  if (at == line.size() || line[at] == '#') {
    pending_ = entry;
    return true;
  }
  if (!value(line, at, false, entry)) return false;
  // Only a comment may follow, after a blank.
  const std::size_t rest = skip_blanks(line, at);
  return rest == line.size() || (rest > at && line[rest] == '#');
}

std::optional<PubLockContent> LockReader::read(std::string_view text) {
  // Pub writes some two hundred bytes per package.
  content_.versions.reserve(text.size() / 256);
  levels_[0].role = Role::Document;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view current = text.substr(start, end - start);
    // A carriage return ends a line only before its line feed.
    if (end < text.size() && current.ends_with('\r')) current.remove_suffix(1);
    start = end + 1;
    if (!line(current)) return std::nullopt;
  }
  if (!document_has_keys_) return std::nullopt;
  if (pending_) set_scalar(*pending_, Scalar{});
  close_to(1);
  return std::move(content_);
}

}  // namespace

std::optional<PubLockContent> read_pub_lock_text(std::string_view text) {
  return LockReader().read(text);
}

PubLockContent pub_lock_content(const YamlValue& document) {
  PubLockContent content;
  const YamlValue* found = document.untagged().get("packages");
  const YamlValue::Mapping* packages = found != nullptr ? found->untagged().as_mapping() : nullptr;
  if (packages == nullptr) return content;
  content.has_packages = true;
  for (const auto& [key, entry] : *packages) {
    const std::string* name = key.untagged().as_string();
    if (name == nullptr) continue;
    const YamlValue* stated = entry.untagged().get("version");
    const std::string* version = stated != nullptr ? stated->untagged().as_string() : nullptr;
    if (version != nullptr) {
      content.versions.emplace(*name, *version);
    } else {
      content.without_version.insert(*name);
    }
  }
  return content;
}

}  // namespace halbor::project
