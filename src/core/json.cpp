#include "core/json.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "core/text.h"
#include "platform/memory.h"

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
    if (object.pending == members.size()) {
      members.emplace_back(std::move(name), Json());
    } else {
      repeated_key_ = true;
    }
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

  // Adds `value` where the next value goes and gives it where it lies now. A string
  // value's text stays where it is as the value moves on (into its container), so the text
  // can be filled in once the whole document is read.
  Json& place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return root_;
    }
    if (Open& top = open_.back(); top.is_object) {
      top.members[top.pending].second = std::move(value);
      return top.members[top.pending].second;
    } else {
      top.items.push_back(std::move(value));
      return top.items.back();
    }
  }

  // Whether a key was given twice in one object, its earlier value dropped.
  bool repeated_key() const { return repeated_key_; }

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
    (void)place(std::move(value));
    return true;
  }

  std::vector<Open> open_;
  Json root_;
  std::string error_;
  bool repeated_key_ = false;
};

// Reads the JSON that the page, halbor-invoke and the tools send, at close to the speed of
// copying it: a call's argument may be a 100 MB file's text, which the library's lexer takes
// a byte at a time. Anything it does not take as it stands (a number that needs rounding or
// overflows, a byte order mark, any fault) it leaves to the library's parser, whose values
// and messages are the reference.
class FastReader {
 public:
  // With `storage` (which `text` lies in), the first string of kInPlaceFrom bytes or more is
  // only checked as it is read, and becomes a string of the value by read_in_place().
  FastReader(std::string_view text, OrderedBuilder& builder, std::string* storage = nullptr)
      : text_(text), out_(builder), storage_(storage) {}

  // Whether read() left a string for read_in_place().
  bool has_string_in_place() const { return in_place_ != nullptr; }

  // After read() succeeded: unescapes the string it left into the front of the storage,
  // everything before it having been read, and makes the storage that string's text. The
  // storage is left empty.
  void read_in_place() {
    pos_ = in_place_begin_;
    InPlaceOut out{storage_->data()};
    [[maybe_unused]] const bool read = unescape(out);
    assert(read);
    storage_->resize(static_cast<std::size_t>(out.at - storage_->data()));
    in_place_->swap(*storage_);
    storage_->clear();
  }

  // False when the text is left to the library's parser; the builder is then spoilt.
  bool read() {
    enum class Next { Value, Key, AfterValue };
    Next next = Next::Value;
    std::vector<char> open;  // '{' or '[' for each open container
    for (;;) {
      skip_white_space();
      if (next == Next::Key) {
        if (!at('"') || !read_string(scratch_) || !out_.key(scratch_)) return false;
        skip_white_space();
        if (!at(':')) return false;
        ++pos_;
        next = Next::Value;
        continue;
      }
      if (next == Next::AfterValue) {
        if (open.empty()) return pos_ == text_.size();
        if (at(',')) {
          ++pos_;
          next = open.back() == '{' ? Next::Key : Next::Value;
          continue;
        }
        if (at(open.back() == '{' ? '}' : ']')) {
          ++pos_;
          const bool object = open.back() == '{';
          open.pop_back();
          if (!(object ? out_.end_object() : out_.end_array())) return false;
          continue;
        }
        return false;
      }
      if (pos_ == text_.size()) return false;
      next = Next::AfterValue;
      switch (text_[pos_]) {
        case '{':
          ++pos_;
          out_.start_object(static_cast<std::size_t>(-1));
          skip_white_space();
          if (at('}')) {
            ++pos_;
            out_.end_object();
          } else {
            open.push_back('{');
            next = Next::Key;
          }
          break;
        case '[':
          ++pos_;
          out_.start_array(static_cast<std::size_t>(-1));
          skip_white_space();
          if (at(']')) {
            ++pos_;
            out_.end_array();
          } else {
            open.push_back('[');
            next = Next::Value;
          }
          break;
        case '"':
          if (storage_ != nullptr && in_place_ == nullptr &&
              string_end(pos_ + 1) - (pos_ + 1) >= kInPlaceFrom) {
            in_place_begin_ = ++pos_;
            CheckOut check;
            if (!unescape(check) || !check.valid) return false;
            in_place_ = &out_.place(Json(std::string())).get_ref<std::string&>();
            break;
          }
          if (!read_string(scratch_)) return false;
          out_.string(scratch_);
          break;
        case 't':
          if (!literal("true")) return false;
          out_.boolean(true);
          break;
        case 'f':
          if (!literal("false")) return false;
          out_.boolean(false);
          break;
        case 'n':
          if (!literal("null")) return false;
          out_.null();
          break;
        default:
          if (!read_integer()) return false;
      }
    }
  }

 private:
  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  void skip_white_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // An integer as the library reads it: a negative one in int64, another in uint64. A
  // fraction, an exponent or an overflow is left to the library.
  bool read_integer() {
    const std::size_t start = pos_;
    const bool negative = at('-');
    if (negative) ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    const std::size_t count = pos_ - digits;
    if (count == 0 || (count > 1 && text_[digits] == '0')) return false;
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
      return false;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (negative) {
      std::int64_t value = 0;
      if (std::from_chars(first, last, value).ec != std::errc{}) return false;
      out_.number_integer(value);
    } else {
      std::uint64_t value = 0;
      if (std::from_chars(first, last, value).ec != std::errc{}) return false;
      out_.number_unsigned(value);
    }
    return true;
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u" at pos_.
  bool read_code_unit(unsigned& unit) {
    if (text_.size() - pos_ < 6 || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') return false;
    unit = 0;
    for (std::size_t i = pos_ + 2; i < pos_ + 6; ++i) {
      const int digit = hex_digit(text_[i]);
      if (digit < 0) return false;
      unit = unit * 16 + static_cast<unsigned>(digit);
    }
    pos_ += 6;
    return true;
  }

  template <class Out>
  static void append_code_point(Out& out, char32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Where the string whose text starts at `from` ends: the position of its closing quote, or
  // the text's size when it has none. What it holds is checked as it is unescaped.
  std::size_t string_end(std::size_t from) const {
    const char* data = text_.data();
    const std::size_t size = text_.size();
    std::size_t at = from;
    for (;;) {
      while (at + 8 <= size && !needs_escape(data + at)) at += 8;
      while (at < size && data[at] != '"' && data[at] != '\\') ++at;
      if (at >= size || data[at] == '"') return std::min(at, size);
      at += 2;
    }
  }

  // Where an unescaped string goes: a string of its own,
  struct StringOut {
    std::string& text;
    void append(const char* data, std::size_t size) { text.append(data, size); }
    void push_back(char c) { text.push_back(c); }
  };
  // nowhere, its runs checked to be UTF-8 (escapes give whole sequences, so this is the
  // check of the whole text),
  struct CheckOut {
    bool valid = true;
    void append(const char* data, std::size_t size) {
      valid = valid && is_valid_utf8(std::string_view(data, size));
    }
    void push_back(char) {}
  };
  // or where it is read from, never ahead of the reading.
  struct InPlaceOut {
    char* at;
    void append(const char* data, std::size_t size) {
      std::memmove(at, data, size);
      at += size;
    }
    void push_back(char c) { *at++ = c; }
  };

  // The string whose opening quote is at pos_, unescaped into `out`; runs without escapes
  // are copied whole, into room taken once: an escape only shortens the text, and growing a
  // 100 MB string step by step copies it several times over.
  bool read_string(std::string& out) {
    out.clear();
    ++pos_;
    platform::reserve_with_large_pages(out, string_end(pos_) - pos_);
    StringOut to{out};
    return unescape(to) && is_valid_utf8(out);
  }

  // The string whose text starts at pos_, up to and past its closing quote, into `out`.
  template <class Out>
  bool unescape(Out& out) {
    const char* data = text_.data();
    const std::size_t size = text_.size();
    std::size_t run = pos_;
    for (;;) {
      // Eight bytes at a time past bytes that end nothing, then the one that does.
      while (pos_ + 8 <= size && !needs_escape(data + pos_)) pos_ += 8;
      while (pos_ < size) {
        const auto c = static_cast<unsigned char>(data[pos_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      if (pos_ == size) return false;
      const char c = data[pos_];
      out.append(data + run, pos_ - run);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\' || pos_ + 1 == size) return false;
      switch (data[pos_ + 1]) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          unsigned unit = 0;
          if (!read_code_unit(unit)) return false;
          char32_t cp = unit;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            if (!read_code_unit(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          append_code_point(out, cp);
          run = pos_;
          continue;
        }
        default:
          return false;
      }
      pos_ += 2;
      run = pos_;
    }
  }

  // A string this long is worth reading in place: a file's text, a run's output.
  static constexpr std::size_t kInPlaceFrom = std::size_t{1} << 20;

  std::string_view text_;
  std::size_t pos_ = 0;
  OrderedBuilder& out_;
  std::string scratch_;
  std::string* storage_;
  std::string* in_place_ = nullptr;  // the text of the string that read_in_place() fills
  std::size_t in_place_begin_ = 0;
};

}  // namespace

std::expected<Json, std::string> parse_json(std::string_view text) {
  {
    OrderedBuilder builder;
    if (FastReader(text, builder).read()) return builder.take_result();
  }
  OrderedBuilder builder;
  if (!Json::sax_parse(text, &builder)) return std::unexpected(builder.take_error());
  return builder.take_result();
}

std::expected<Json, std::string> parse_json_in_place(std::string& storage, std::size_t from,
                                                     std::size_t size) {
  const std::string_view text = std::string_view(storage).substr(from, size);
  {
    OrderedBuilder builder;
    FastReader reader(text, builder, &storage);
    // The storage is changed only once all of the text has been read and every value but
    // that string has its own copy; a dropped value of a repeated key would leave that
    // string with nowhere to go.
    if (reader.read() && !builder.repeated_key()) {
      if (reader.has_string_in_place()) reader.read_in_place();
      return builder.take_result();
    }
  }
  return parse_json(text);
}

namespace {

// Whether any of the eight bytes at `p` needs an escape or is not ASCII.
bool needs_escape_or_check(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ULL) != 0 || needs_escape(p);
}

// The escaping of both writers below, over anything with append and push_back. With
// `kCheck`, it also checks that the text is UTF-8 in the same pass (a 100 MB text is read
// once, not twice) and gives false where it is not, having written part of it.
template <bool kCheck, class Out>
bool write_escaped(Out& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Eight bytes at a time past runs that need no escape (nor, with kCheck, a check).
    if constexpr (kCheck) {
      while (i + 8 <= text.size() && !needs_escape_or_check(text.data() + i)) i += 8;
    } else {
      while (i + 8 <= text.size() && !needs_escape(text.data() + i)) i += 8;
    }
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (kCheck && c >= 0x80) {
      // A run of bytes above ASCII is whole sequences when the text is UTF-8.
      std::size_t end = i;
      while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
      if (!is_valid_utf8(text.substr(i, end - i))) return false;
      i = end - 1;
      continue;
    }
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
  return true;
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
  const std::size_t mark = out.size();
  if (!write_escaped<true>(out, text)) {
    out.resize(mark);
    write_escaped<false>(out, decode_utf8_lossy(text));
  }
}

char* write_json_string(char* out, std::string_view text) {
  RawOut raw{out};
  (void)write_escaped<false>(raw, text);
  return raw.at;
}

JsonBlockWriter::JsonBlockWriter(std::size_t block_size, Sink sink)
    : room_(std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(block_size, 1))),
      size_(std::max<std::size_t>(block_size, 1)),
      sink_(std::move(sink)) {}

void JsonBlockWriter::flush() {
  if (ok_ && used_ > 0) ok_ = sink_(std::string_view(room_.get(), used_));
  used_ = 0;
}

void JsonBlockWriter::append(std::string_view bytes) {
  if (bytes.size() > size_) {
    // Copying it into the room would only add a pass over it.
    flush();
    if (ok_) ok_ = sink_(bytes);
    return;
  }
  while (!bytes.empty()) {
    if (used_ == size_) flush();
    const std::size_t part = std::min(bytes.size(), size_ - used_);
    std::memcpy(room_.get() + used_, bytes.data(), part);
    used_ += part;
    bytes.remove_prefix(part);
  }
}

void JsonBlockWriter::raw(std::string_view bytes) { append(bytes); }

void JsonBlockWriter::string(std::string_view text) { (void)write_escaped<false>(*this, text); }

bool JsonBlockWriter::finish() {
  flush();
  return ok_;
}

Json optional_text(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

namespace {

// Writes `value` as the library's compact dump does, its strings through the escaping above:
// the library's writer takes a 100 MB file's text a byte at a time. Numbers and anything else
// rare go through the library's own writer.
void write_value(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      char digits[24];
      const auto written =
          value.is_number_unsigned()
              ? std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>())
              : std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>());
      out.append(digits, written.ptr);
      return;
    }
    case Json::value_t::string: {
      const std::size_t mark = out.size();
      if (write_escaped<true>(out, value.get_ref<const std::string&>())) return;
      out.resize(mark);
      break;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& item : value) {
        if (!first) out.push_back(',');
        first = false;
        write_value(out, item);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        const std::size_t mark = out.size();
        if (!write_escaped<true>(out, name)) {
          out.resize(mark);
          out += Json(name).dump(-1, ' ', false, Json::error_handler_t::replace);
        }
        out.push_back(':');
        write_value(out, member);
      }
      out.push_back('}');
      return;
    }
    default:
      break;
  }
  out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string to_json_text(const Json& value) {
  std::string out;
  // Room for a text's line ends and a few quotes besides, so that escaping a file's text
  // rarely has to move what it has written.
  if (value.is_string()) {
    const std::size_t size = value.get_ref<const std::string&>().size();
    out.reserve(size + size / 16 + 2);
  }
  write_value(out, value);
  return out;
}

}  // namespace halbor::core
