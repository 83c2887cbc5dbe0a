#include "core/json.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "core/text.h"

namespace halbor::core {
namespace {

// Whether any of the eight bytes at `p` is a control character, a quote or a backslash.
bool needs_escape(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto has_zero = [&](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  // Bytes below 0x20 (high-bit bytes are never below it), '"' and '\\'.
  const std::uint64_t below = (word - kOnes * 0x20) & ~word & kHighs;
  return (below | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\'))) != 0;
}

// Positions of an open object's members, found by the hash of their names: open addressing
// with linear probing, kept at most half full. It holds no copy of the names.
class MemberIndex {
 public:
  using Members = std::vector<std::pair<std::string, Json>>;

  bool empty() const { return slots_.empty(); }

  // The position of `name` in `members`, or members.size(); an unknown name is added as the
  // member that `members` is about to get at members.size().
  std::size_t find_or_add(const Members& members, std::string_view name) {
    const std::size_t hash = std::hash<std::string_view>{}(name);
    std::size_t slot = hash & (slots_.size() - 1);
    for (; slots_[slot].position != 0; slot = (slot + 1) & (slots_.size() - 1)) {
      const Slot& taken = slots_[slot];
      if (taken.hash == hash && members[taken.position - 1].first == name) {
        return taken.position - 1;
      }
    }
    slots_[slot] = Slot{hash, members.size() + 1};
    if (++used_ * 2 > slots_.size()) grow();
    return members.size();
  }

  // Indexes every member there is; their names differ.
  void build(const Members& members) {
    slots_.assign(64, Slot{});
    used_ = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
      place(Slot{std::hash<std::string_view>{}(members[i].first), i + 1});
      if (++used_ * 2 > slots_.size()) grow();
    }
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::size_t position = 0;  // 1-based; 0 marks a free slot
  };

  void place(Slot slot) {
    std::size_t at = slot.hash & (slots_.size() - 1);
    while (slots_[at].position != 0) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = slot;
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.position != 0) place(slot);
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// Builds the ordered value from the parser's events. The library's own builder finds each key
// by a linear scan of the object, so an object with n keys takes n^2 steps; this one indexes
// an object's keys once it grows past a few. A repeated key keeps its first place and takes
// the last value, as the library's builder does.
class OrderedBuilder final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool value) override { return add(Json(value)); }
  bool number_integer(number_integer_t value) override { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
  bool string(string_t& value) override { return add(Json(std::move(value))); }
  bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }

  bool start_object(std::size_t) override {
    open_.emplace_back();
    open_.back().is_object = true;
    return true;
  }

  bool key(string_t& name) override {
    Open& object = open_.back();
    auto& members = object.members;
    if (object.index.empty() && members.size() + 1 >= kIndexedFrom) object.index.build(members);
    if (!object.index.empty()) {
      object.pending = object.index.find_or_add(members, name);
    } else {
      object.pending = 0;
      while (object.pending < members.size() && members[object.pending].first != name) {
        ++object.pending;
      }
    }
    if (object.pending == members.size()) members.emplace_back(std::move(name), Json());
    return true;
  }

  bool end_object() override {
    Open done = std::move(open_.back());
    open_.pop_back();
    Json value(Json::value_t::object);
    auto& members = value.get_ref<Json::object_t&>();
    members.reserve(done.members.size());
    for (auto& [name, member] : done.members)
      members.emplace_back(std::move(name), std::move(member));
    return add(std::move(value));
  }

  bool start_array(std::size_t) override {
    open_.emplace_back();
    return true;
  }

  bool end_array() override {
    Json value(std::move(open_.back().items));
    open_.pop_back();
    return add(std::move(value));
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

  Json take_result() { return std::move(root_); }
  std::string take_error() { return std::move(error_); }

 private:
  // Objects with fewer keys are searched by a scan, which is faster than hashing them.
  static constexpr std::size_t kIndexedFrom = 16;

  struct Open {
    bool is_object = false;
    // Members in a vector of their own while the object is open: unlike the final container
    // (whose keys are const), it moves its values when it grows instead of copying them.
    MemberIndex::Members members;
    MemberIndex index;
    std::size_t pending = 0;  // member that the next value goes to
    std::vector<Json> items;
  };

  bool add(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (Open& top = open_.back(); top.is_object) {
      top.members[top.pending].second = std::move(value);
    } else {
      top.items.push_back(std::move(value));
    }
    return true;
  }

  std::vector<Open> open_;
  Json root_;
  std::string error_;
};

}  // namespace

std::expected<Json, std::string> parse_json(std::string_view text) {
  OrderedBuilder builder;
  if (!Json::sax_parse(text, &builder)) return std::unexpected(builder.take_error());
  return builder.take_result();
}

namespace {

// The escaping of both writers below, over anything with append and push_back.
template <class Out>
void write_escaped(Out& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Eight bytes at a time past runs that need no escape.
    while (i + 8 <= text.size() && !needs_escape(text.data() + i)) i += 8;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(plain));
  out.push_back('"');
}

struct RawOut {
  char* at;
  void append(std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  }
  void push_back(char c) { *at++ = c; }
};

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  if (!is_valid_utf8(text)) {
    append_json_string(out, decode_utf8_lossy(text));
    return;
  }
  write_escaped(out, text);
}

char* write_json_string(char* out, std::string_view text) {
  RawOut raw{out};
  write_escaped(raw, text);
  return raw.at;
}

Json optional_text(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace halbor::core
