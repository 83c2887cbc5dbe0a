#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace halbor::core {

// One YAML value as the core schema types it: plain scalars are resolved to null, booleans
// and numbers by their spelling; quoted scalars are strings. A value carrying an explicit
// tag other than the core scalar tags (!!str, !!int, !!float, !!bool, !!null) is kept as a
// Tagged value wrapping the untagged one.
class YamlValue {
 public:
  enum class Kind { Null, Bool, Number, String, Sequence, Mapping, Tagged };

  struct Number {
    std::string text;  // as written
    double value = 0;
  };
  using Sequence = std::vector<YamlValue>;
  using Mapping = std::vector<std::pair<YamlValue, YamlValue>>;  // in document order
  struct Tagged {
    std::string tag;
    std::shared_ptr<const YamlValue> value;
  };

  YamlValue() = default;
  static YamlValue null() { return YamlValue(); }
  static YamlValue boolean(bool value);
  static YamlValue number(std::string text, double value);
  static YamlValue string(std::string text);
  static YamlValue sequence(Sequence items);
  static YamlValue mapping(Mapping entries);
  static YamlValue tagged(std::string tag, YamlValue value);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_mapping() const { return kind() == Kind::Mapping; }
  bool is_sequence() const { return kind() == Kind::Sequence; }
  bool is_tagged() const { return kind() == Kind::Tagged; }

  // The value under every tag it carries (itself when untagged).
  const YamlValue& untagged() const;

  // Accessors give none when the value is not of that kind (tags are not looked through).
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const bool* as_bool() const { return std::get_if<bool>(&data_); }
  const Number* as_number() const { return std::get_if<Number>(&data_); }
  const Sequence* as_sequence() const { return std::get_if<Sequence>(&data_); }
  const Mapping* as_mapping() const { return std::get_if<Mapping>(&data_); }
  const Tagged* as_tagged() const { return std::get_if<Tagged>(&data_); }

  // In a mapping: the value of the first entry whose key is the string `key` (the key is
  // looked at through tags); none when absent or when this is not a mapping.
  const YamlValue* get(std::string_view key) const;

 private:
  std::variant<std::monostate, bool, Number, std::string, Sequence, Mapping, Tagged> data_;
};

// Reads one YAML document. An empty text (or one holding only comments) is null. Fails with
// the reader's message for invalid YAML, for more than one document, for a mapping with a
// repeated key, and for aliases that expand far beyond the text or into themselves.
[[nodiscard]] std::expected<YamlValue, std::string> parse_yaml(std::string_view text);

}  // namespace halbor::core
