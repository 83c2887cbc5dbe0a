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

// Nesting never goes deeper in a lock (packages / name / description / field).
constexpr std::size_t kMaxDepth = 6;

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Plain words the core schema reads as something other than a string, in any letter case.
bool is_special_word(std::string_view word) {
  if (word.size() > 5) return false;
  for (std::string_view special : {"null", "true", "false", "yes", "no", "on", "off", "y", "n"}) {
    if (std::ranges::equal(word, special, [](char a, char b) { return lower(a) == b; })) {
      return true;
    }
  }
  return false;
}

// How the YAML reader would type a value as pub writes it.
enum class Scalar { String, Boolean, EmptyMapping, Other };

// The value's kind; `Other` for anything whose YAML reading needs the full reader. A string's
// text is left in `text`.
Scalar scalar_kind(std::string_view& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
    return text.find_first_of("\"\\\t") == std::string_view::npos ? Scalar::String : Scalar::Other;
  }
  if (text == "true" || text == "false") return Scalar::Boolean;
  if (text == "{}") return Scalar::EmptyMapping;
  // A plain word that starts with a letter is a string ("win32", "transitive", a git ref
  // such as "patch-2").
  if (text.empty() || !is_letter(text.front()) || is_special_word(text)) return Scalar::Other;
  return std::ranges::all_of(text, is_key_char) ? Scalar::String : Scalar::Other;
}

// A key at the start of `content`: a plain word, or a double-quoted text without escapes.
// Gives the key's text and the rest of the line after its colon; none when there is no such
// key.
std::optional<std::pair<std::string_view, std::string_view>> split_key(std::string_view content) {
  std::size_t colon = 0;
  std::string_view key;
  if (content.front() == '"') {
    const std::size_t close = content.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    key = content.substr(1, close - 1);
    if (key.empty() || std::ranges::any_of(key, [](char c) {
          return c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        })) {
      return std::nullopt;
    }
    colon = close + 1;
  } else {
    while (colon < content.size() && is_key_char(content[colon])) ++colon;
    key = content.substr(0, colon);
    if (colon == 0 || !is_letter(key.front()) || is_special_word(key)) return std::nullopt;
  }
  if (colon >= content.size() || content[colon] != ':') return std::nullopt;
  return std::pair{key, content.substr(colon + 1)};
}

// What a mapping of the lock is to the reading.
enum class Role { Document, Packages, Package, Other };

// A mapping being read. A repeated key is invalid YAML: the few keys of most mappings are
// compared in place, many through a set built once they are many; package names through the
// packages read. Keys are views into the text, which outlives the walk.
struct Level {
  Role role = Role::Other;
  // A package's entry among the versions, given its text once its version line is read. No
  // other package is entered while its mapping is open, so the entry stays where it is.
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

}  // namespace

std::optional<PubLockContent> read_pub_lock_text(std::string_view text) {
  PubLockContent content;
  // Pub writes some two hundred bytes per package.
  content.versions.reserve(text.size() / 256);
  // The open mappings, the document first; each level's storage is kept for the next mapping
  // at its depth.
  std::array<Level, kMaxDepth + 1> levels;
  std::size_t open = 1;
  levels[0].role = Role::Document;
  bool document_has_keys = false;
  // A key with nothing after its colon opens a mapping that its next line must fill.
  bool awaiting_child = false;
  // Each package is entered among the versions when its name is read; one that states none
  // moves to the others when its mapping ends.
  const auto close_to = [&](std::size_t depth) {
    while (open > depth + 1) {
      Level& done = levels[--open];
      if (done.role == Role::Package && !done.version_stated) {
        content.without_version.insert(done.package->first);
        content.versions.erase(done.package);
      }
      done.reset();
    }
  };

  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);

    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    const std::string_view rest_of_line = line.substr(indent);
    if (rest_of_line.empty()) continue;
    if (rest_of_line.front() == '#') {
      // Pub's own comments stand at the top, before any nesting.
      if (indent != 0 || open != 1) return std::nullopt;
      continue;
    }
    // A tab anywhere is refused by the checks of the key and the value.
    if (indent % 2 != 0 || line.back() == ' ') return std::nullopt;
    const std::size_t depth = indent / 2;
    if (awaiting_child ? depth != open - 1 : depth > open - 1) {
      return std::nullopt;
    }
    close_to(depth);

    const auto split = split_key(rest_of_line);
    if (!split) return std::nullopt;
    const auto [key, rest] = *split;
    Level& parent = levels[open - 1];
    LockedVersions::iterator package;
    if (parent.role == Role::Packages) {
      std::string name(key);
      if (content.without_version.contains(name)) return std::nullopt;
      bool added = false;
      std::tie(package, added) = content.versions.try_emplace(std::move(name));
      if (!added) return std::nullopt;
    } else if (!parent.add_key(key)) {
      return std::nullopt;
    }
    if (parent.role == Role::Document) document_has_keys = true;
    const bool packages_key = parent.role == Role::Document && key == "packages";

    if (rest.empty()) {
      if (open > kMaxDepth) return std::nullopt;
      Level& child = levels[open++];
      if (packages_key) {
        child.role = Role::Packages;
        content.has_packages = true;
      } else if (parent.role == Role::Packages) {
        child.role = Role::Package;
        child.package = package;
      }
      awaiting_child = true;
      continue;
    }
    if (rest.front() != ' ') return std::nullopt;
    std::string_view value = rest.substr(1);
    const Scalar kind = scalar_kind(value);
    if (kind == Scalar::Other) return std::nullopt;
    if (packages_key && kind == Scalar::EmptyMapping) content.has_packages = true;
    if (parent.role == Role::Packages) {
      // A package whose entry is a single value states no version.
      content.without_version.insert(package->first);
      content.versions.erase(package);
    }
    // A stated version that is a string; a boolean or a mapping is none.
    if (parent.role == Role::Package && key == "version" && kind == Scalar::String) {
      parent.package->second = std::string(value);
      parent.version_stated = true;
    }
    awaiting_child = false;
  }
  // A key left without its mapping would be null; pub never writes one.
  if (awaiting_child || !document_has_keys) return std::nullopt;
  close_to(0);
  return content;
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
