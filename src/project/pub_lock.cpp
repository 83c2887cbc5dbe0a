#include "project/pub_lock.h"

#include <algorithm>
#include <string>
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

// Plain words the core schema reads as something other than a string, in any letter case.
bool is_special_word(std::string_view word) {
  std::string lowered(word);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view special : {"null", "true", "false", "yes", "no", "on", "off", "y", "n"}) {
    if (lowered == special) return true;
  }
  return false;
}

// A value as pub writes it; none for anything whose YAML reading needs the full reader.
std::optional<YamlValue> scalar_value(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    const std::string_view inner = text.substr(1, text.size() - 2);
    if (inner.find_first_of("\"\\") != std::string_view::npos) return std::nullopt;
    return YamlValue::string(std::string(inner));
  }
  if (text == "true") return YamlValue::boolean(true);
  if (text == "false") return YamlValue::boolean(false);
  if (text == "{}") return YamlValue::mapping({});
  // A plain word that starts with a letter is a string ("win32", "transitive", a git ref
  // such as "patch-2").
  if (text.empty() || !is_letter(text.front()) || is_special_word(text)) return std::nullopt;
  for (char c : text) {
    if (!is_key_char(c)) return std::nullopt;
  }
  return YamlValue::string(std::string(text));
}

// A mapping being filled. A repeated key is invalid YAML: a package's few fields are
// compared in place, the thousands of package names through a set built once they are many.
// Key names are views into the text, which outlives the walk.
struct Open {
  YamlValue::Mapping entries;
  std::string key;  // the parent's key for it; empty for the document
  std::vector<std::string_view> names;
  std::unordered_set<std::string_view> many_names;

  static constexpr std::size_t kFewKeys = 16;

  bool add_key(std::string_view name) {
    if (names.size() < kFewKeys) {
      if (std::ranges::find(names, name) != names.end()) return false;
    } else {
      if (many_names.empty()) many_names.insert(names.begin(), names.end());
      if (!many_names.insert(name).second) return false;
    }
    names.push_back(name);
    return true;
  }
};

}  // namespace

std::optional<YamlValue> read_pub_lock_text(std::string_view text) {
  std::vector<Open> stack(1);
  stack.reserve(kMaxDepth + 1);
  // A key with nothing after its colon opens a mapping that its next line must fill.
  bool awaiting_child = false;
  const auto close_to = [&](std::size_t depth) {
    while (stack.size() > depth + 1) {
      Open done = std::move(stack.back());
      stack.pop_back();
      stack.back().entries.emplace_back(YamlValue::string(std::move(done.key)),
                                        YamlValue::mapping(std::move(done.entries)));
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
    const std::string_view content = line.substr(indent);
    if (content.empty()) continue;
    if (content.front() == '#') {
      // Pub's own comments stand at the top, before any nesting.
      if (indent != 0 || stack.size() != 1) return std::nullopt;
      continue;
    }
    if (indent % 2 != 0 || line.back() == ' ' || line.find('\t') != std::string_view::npos) {
      return std::nullopt;
    }
    const std::size_t depth = indent / 2;
    if (awaiting_child ? depth != stack.size() - 1 : depth > stack.size() - 1) {
      return std::nullopt;
    }
    close_to(depth);

    std::size_t colon = 0;
    while (colon < content.size() && is_key_char(content[colon])) ++colon;
    if (colon == 0 || colon >= content.size() || content[colon] != ':' ||
        !is_letter(content.front()) || is_special_word(content.substr(0, colon))) {
      return std::nullopt;
    }
    const std::string_view key = content.substr(0, colon);
    Open& parent = stack.back();
    if (!parent.add_key(key)) return std::nullopt;

    const std::string_view rest = content.substr(colon + 1);
    if (rest.empty()) {
      if (stack.size() > kMaxDepth) return std::nullopt;
      stack.push_back(Open{{}, std::string(key), {}, {}});
      awaiting_child = true;
      continue;
    }
    if (rest.front() != ' ') return std::nullopt;
    auto value = scalar_value(rest.substr(1));
    if (!value) return std::nullopt;
    parent.entries.emplace_back(YamlValue::string(std::string(key)), std::move(*value));
    awaiting_child = false;
  }
  // A key left without its mapping would be null; pub never writes one.
  if (awaiting_child) return std::nullopt;
  close_to(0);
  if (stack.front().entries.empty()) return std::nullopt;
  return YamlValue::mapping(std::move(stack.front().entries));
}

}  // namespace halbor::project
