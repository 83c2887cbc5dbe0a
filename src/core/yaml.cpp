#include "core/yaml.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include "core/regex.h"

namespace halbor::core {
namespace {

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

bool is_null_spelling(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

std::optional<bool> bool_spelling(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

// Numbers of the core schema: decimal, 0o octal and 0x hexadecimal integers, decimal
// floats with optional exponent, and the .inf / .nan spellings.
std::optional<double> number_spelling(std::string_view s) {
  static const Regex kInt = *Regex::compile(R"(^[-+]?[0-9]+$)");
  static const Regex kOctal = *Regex::compile(R"(^0o[0-7]+$)");
  static const Regex kHex = *Regex::compile(R"(^0x[0-9a-fA-F]+$)");
  static const Regex kFloat =
      *Regex::compile(R"(^[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?$)");
  static const Regex kInf = *Regex::compile(R"(^[-+]?\.(inf|Inf|INF)$)");
  static const Regex kNan = *Regex::compile(R"(^\.(nan|NaN|NAN)$)");
  const std::string text(s);
  if (kInt.is_match(s) || kFloat.is_match(s)) return std::strtod(text.c_str(), nullptr);
  if (kOctal.is_match(s)) return static_cast<double>(std::strtoull(text.c_str() + 2, nullptr, 8));
  if (kHex.is_match(s)) return static_cast<double>(std::strtoull(text.c_str() + 2, nullptr, 16));
  if (kInf.is_match(s)) {
    return s.front() == '-' ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
  }
  if (kNan.is_match(s)) return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

YamlValue resolve_plain(const std::string& text) {
  if (is_null_spelling(text)) return YamlValue::null();
  if (auto b = bool_spelling(text)) return YamlValue::boolean(*b);
  if (auto n = number_spelling(text)) return YamlValue::number(text, *n);
  return YamlValue::string(text);
}

// A scalar under one of the core scalar tags; a spelling that does not fit the tag is kept
// as a string.
std::optional<YamlValue> resolve_core_tag(std::string_view tag, const std::string& text) {
  if (tag == "str") return YamlValue::string(text);
  if (tag == "null" && is_null_spelling(text)) return YamlValue::null();
  if (tag == "bool") {
    if (auto b = bool_spelling(text)) return YamlValue::boolean(*b);
  }
  if (tag == "int" || tag == "float") {
    if (auto n = number_spelling(text)) return YamlValue::number(text, *n);
  }
  if (tag == "null" || tag == "bool" || tag == "int" || tag == "float") {
    return YamlValue::string(text);
  }
  return std::nullopt;
}

// Aliases share their anchor's node, so converting a document can multiply its size (the
// "billion laughs") or never end (an alias inside its own anchor). Without aliases a
// document cannot hold more than a few nodes per byte of text, so a budget tied to the
// text's length refuses only alias expansion. The reader itself refuses documents nested
// more deeply than kMaxDepth, so only a cycle of aliases reaches that limit.
constexpr std::size_t kMaxDepth = 1024;

struct NodeBudget {
  std::size_t remaining;  // nodes that may still be converted
  std::size_t depth = 0;
};

// Counts one node and one level for the lifetime of the object.
class NodeVisit {
 public:
  explicit NodeVisit(NodeBudget& budget) : budget_(budget) { ++budget_.depth; }
  ~NodeVisit() { --budget_.depth; }
  NodeVisit(const NodeVisit&) = delete;
  NodeVisit& operator=(const NodeVisit&) = delete;

  std::optional<std::string> refusal() {
    if (budget_.depth > kMaxDepth) return "recursion limit exceeded";
    if (budget_.remaining == 0) return "repetition limit exceeded";
    --budget_.remaining;
    return std::nullopt;
  }

 private:
  NodeBudget& budget_;
};

std::expected<YamlValue, std::string> convert(const YAML::Node& node, NodeBudget& budget);

std::expected<YamlValue, std::string> convert_untagged(const YAML::Node& node, NodeBudget& budget) {
  switch (node.Type()) {
    case YAML::NodeType::Undefined:
    case YAML::NodeType::Null:
      return YamlValue::null();
    case YAML::NodeType::Scalar:
      if (node.Tag() == "!") return YamlValue::string(node.Scalar());
      return resolve_plain(node.Scalar());
    case YAML::NodeType::Sequence: {
      YamlValue::Sequence items;
      for (const auto& item : node) {
        auto value = convert(item, budget);
        if (!value) return value;
        items.push_back(std::move(*value));
      }
      return YamlValue::sequence(std::move(items));
    }
    case YAML::NodeType::Map: {
      YamlValue::Mapping entries;
      std::set<std::string> seen;
      for (const auto& entry : node) {
        auto key = convert(entry.first, budget);
        if (!key) return key;
        auto value = convert(entry.second, budget);
        if (!value) return value;
        if (const std::string* name = key->as_string()) {
          if (!seen.insert(*name).second) {
            return std::unexpected("duplicate entry with key \"" + *name + "\"");
          }
        }
        entries.emplace_back(std::move(*key), std::move(*value));
      }
      return YamlValue::mapping(std::move(entries));
    }
  }
  return YamlValue::null();
}

std::expected<YamlValue, std::string> convert(const YAML::Node& node, NodeBudget& budget) {
  NodeVisit visit(budget);
  if (auto refusal = visit.refusal()) return std::unexpected(std::move(*refusal));
  const std::string& tag = node.Tag();
  if (tag.empty() || tag == "?" || tag == "!") return convert_untagged(node, budget);
  if (tag.starts_with(kCoreTagPrefix) && node.Type() == YAML::NodeType::Scalar) {
    if (auto value =
            resolve_core_tag(std::string_view(tag).substr(kCoreTagPrefix.size()), node.Scalar())) {
      return *value;
    }
  }
  auto inner = convert_untagged(node, budget);
  if (!inner) return inner;
  std::string shown = tag;
  if (shown.starts_with(kCoreTagPrefix)) shown = "!!" + shown.substr(kCoreTagPrefix.size());
  return YamlValue::tagged(std::move(shown), std::move(*inner));
}

// Walks documents without building them. yaml-cpp's LoadAll never ends on some invalid texts
// (a stray "," where a node should start yields empty documents forever), so documents are
// counted here, two at most, before the one document is loaded.
class DocumentCounter final : public YAML::EventHandler {
 public:
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

std::size_t count_documents_up_to_two(const std::string& text) {
  std::istringstream in(text);
  YAML::Parser parser(in);
  DocumentCounter counter;
  std::size_t documents = 0;
  while (documents < 2 && parser.HandleNextDocument(counter)) ++documents;
  return documents;
}

}  // namespace

YamlValue YamlValue::boolean(bool value) {
  YamlValue v;
  v.data_ = value;
  return v;
}
YamlValue YamlValue::number(std::string text, double value) {
  YamlValue v;
  v.data_ = Number{std::move(text), value};
  return v;
}
YamlValue YamlValue::string(std::string text) {
  YamlValue v;
  v.data_ = std::move(text);
  return v;
}
YamlValue YamlValue::sequence(Sequence items) {
  YamlValue v;
  v.data_ = std::move(items);
  return v;
}
YamlValue YamlValue::mapping(Mapping entries) {
  YamlValue v;
  v.data_ = std::move(entries);
  return v;
}
YamlValue YamlValue::tagged(std::string tag, YamlValue value) {
  YamlValue v;
  v.data_ = Tagged{std::move(tag), std::make_shared<const YamlValue>(std::move(value))};
  return v;
}

const YamlValue& YamlValue::untagged() const {
  const YamlValue* value = this;
  while (const Tagged* tagged = value->as_tagged()) value = tagged->value.get();
  return *value;
}

const YamlValue* YamlValue::get(std::string_view key) const {
  const Mapping* entries = as_mapping();
  if (entries == nullptr) return nullptr;
  for (const auto& [k, v] : *entries) {
    const std::string* name = k.untagged().as_string();
    if (name != nullptr && *name == key) return &v;
  }
  return nullptr;
}

std::expected<YamlValue, std::string> parse_yaml(std::string_view text) {
  try {
    const std::string owned(text);
    const std::size_t documents = count_documents_up_to_two(owned);
    if (documents == 0) return YamlValue::null();
    if (documents > 1) {
      return std::unexpected(
          std::string("deserializing from YAML containing more than one document is not "
                      "supported"));
    }
    NodeBudget budget{1024 + 4 * text.size()};
    return convert(YAML::Load(owned), budget);
  } catch (const YAML::Exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace halbor::core
