#include "host/answer_bodies.h"

#include <charconv>
#include <memory>

namespace halbor::host {
namespace {

// A piece this large is read where it lies; smaller ones are gathered into blocks. A search
// answer's pieces are one file's records each, a few hundred KB: copying them all on the main
// thread into fresh memory held the reply for a second.
constexpr std::size_t kViewedPiece = 64 * 1024;
constexpr std::size_t kGatheredBlock = 4 << 20;

GBytes* bytes_of(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owned);
}

// A view into the pieces, which it keeps alive.
GBytes* bytes_viewing(std::string_view piece, const core::JsonPieces& pieces) {
  auto* kept = new core::JsonPieces(pieces);
  return g_bytes_new_with_free_func(
      piece.data(), piece.size(),
      [](gpointer data) { delete static_cast<core::JsonPieces*>(data); }, kept);
}

std::optional<std::size_t> size_of(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string unescaped(std::string_view text) {
  char* plain = g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr);
  std::string name = plain != nullptr ? plain : "";
  g_free(plain);
  return name;
}

}  // namespace

AnswerBody body_of_text(std::string text) {
  const auto size = static_cast<gint64>(text.size());
  GBytes* bytes = bytes_of(std::move(text));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  return AnswerBody{stream, size};
}

AnswerBody body_of_pieces(const core::JsonPieces& pieces) {
  GInputStream* stream = g_memory_input_stream_new();
  auto* memory = G_MEMORY_INPUT_STREAM(stream);
  gint64 size = 0;
  std::string gathered;
  const auto flush = [&] {
    if (gathered.empty()) return;
    GBytes* bytes = bytes_of(std::exchange(gathered, std::string()));
    g_memory_input_stream_add_bytes(memory, bytes);
    g_bytes_unref(bytes);
  };
  for (const std::string_view piece : *pieces) {
    size += static_cast<gint64>(piece.size());
    if (piece.size() >= kViewedPiece) {
      flush();
      GBytes* bytes = bytes_viewing(piece, pieces);
      g_memory_input_stream_add_bytes(memory, bytes);
      g_bytes_unref(bytes);
      continue;
    }
    if (gathered.empty()) gathered.reserve(kGatheredBlock);
    gathered.append(piece);
    if (gathered.size() >= kGatheredBlock) flush();
  }
  flush();
  return AnswerBody{stream, size};
}

std::expected<CallWithTexts, std::string> split_call_body(std::string_view layout,
                                                          std::string body) {
  const auto malformed = std::unexpected(std::string("malformed call"));
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t comma = layout.find(',', start);
    parts.push_back(layout.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.size() < 2) return malformed;
  const auto json_size = size_of(parts.front());
  if (!json_size || *json_size > body.size()) return malformed;
  CallWithTexts call;
  std::size_t at = *json_size;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string_view name = parts[i];
    std::size_t size = body.size() - at;
    if (i + 1 < parts.size()) {
      const std::size_t colon = name.rfind(':');
      if (colon == std::string_view::npos) return malformed;
      const auto given = size_of(name.substr(colon + 1));
      if (!given || *given > body.size() - at) return malformed;
      size = *given;
      name = name.substr(0, colon);
    }
    if (name.empty()) return malformed;
    call.texts.emplace_back(unescaped(name), body.substr(at, size));
    at += size;
  }
  body.resize(*json_size);
  call.json = std::move(body);
  return call;
}

HeldAnswers::~HeldAnswers() {
  for (auto& [ticket, held] : held_) g_object_unref(held.body.stream);
}

std::string HeldAnswers::hold(std::string label, char kind, AnswerBody body) {
  std::string ticket = std::to_string(++next_);
  held_.emplace(ticket, Held{std::move(label), kind, body});
  return ticket;
}

std::optional<HeldAnswers::Held> HeldAnswers::take(std::string_view ticket,
                                                   std::string_view label) {
  auto found = held_.find(ticket);
  if (found == held_.end() || found->second.label != label) return std::nullopt;
  Held held = std::move(found->second);
  held_.erase(found);
  return held;
}

void HeldAnswers::drop_window(std::string_view label) {
  std::erase_if(held_, [label](auto& entry) {
    if (entry.second.label != label) return false;
    g_object_unref(entry.second.body.stream);
    return true;
  });
}

}  // namespace halbor::host
