/*
 * Turns answers into GInputStream bodies for page-scheme responses and splits request bodies into
 * a call's JSON and texts. Text and JSON pieces become memory streams of known size; a live
 * core::AnswerStream becomes a custom stream type whose reads go to a StreamReader, woken by the
 * answer's listener. HeldAnswers keeps three ticket-keyed maps on one counter, each entry tagged
 * with the window label that alone may take it.
 */
#include "host/answer_bodies.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "core/json.h"

namespace halbor::host {
namespace {

// A piece this large is read where it lies; smaller ones are gathered into blocks. A search
// answer's pieces are one file's records each, a few hundred KB: copying them all on the main
// thread into fresh memory held the reply for a second.
constexpr std::size_t kViewedPiece = 64 * 1024;
// Gathered pieces are each under kViewedPiece, so a block is flushed at between 4 MiB and 4 MiB +
// 64 KiB - 1 bytes, unless a large piece or the end flushes it sooner.
constexpr std::size_t kGatheredBlock = 4 << 20;

// The heap string is owned by the GBytes and deleted when its last reference goes, so the bytes
// are never copied.
GBytes* bytes_of(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owned);
}

// A view into the pieces, which it keeps alive.
GBytes* bytes_viewing(std::string_view piece, const core::JsonPieces& pieces) {
  // Each view holds its own heap copy of `pieces`, deleted by the free function when the GBytes
  // goes.
  auto* kept = new core::JsonPieces(pieces);
  return g_bytes_new_with_free_func(
      piece.data(), piece.size(),
      [](gpointer data) { delete static_cast<core::JsonPieces*>(data); }, kept);
}

// The whole text must be unsigned decimal: "12" gives 12, while "", "12a", "-1" or a number past
// std::size_t give none.
std::optional<std::size_t> size_of(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// A malformed escape such as "%zz" makes g_uri_unescape_segment give null, and the name then
// becomes empty.
std::string unescaped(std::string_view text) {
  char* plain = g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr);
  std::string name = plain != nullptr ? plain : "";
  g_free(plain);
  return name;
}

// The reading side of a streamed answer. A read that finds nothing waits: an asynchronous
// one is finished by the writer's notice, from its thread; GTask brings the result back to
// the reader's own context.
class StreamReader {
 public:
  explicit StreamReader(std::shared_ptr<core::AnswerStream> answer) : answer_(std::move(answer)) {}

  // Answers at once when fill has bytes, the end or the failure trailer; otherwise the task is
  // parked with its buffer and count, and the reader owns its reference until a result is
  // returned. mutex_ is released before g_task_return_int so the completion never runs under it.
  void read_async(GTask* task, void* buffer, gsize count) {
    std::unique_lock lock(mutex_);
    if (auto got = fill(buffer, count)) {
      lock.unlock();
      g_task_return_int(task, *got);
      g_object_unref(task);
      return;
    }
    // A cancelled read is answered as such when the writer next writes or ends: GTask reports
    // a cancelled task's cancellation whatever it returned.
    pending_ = task;
    pending_buffer_ = buffer;
    pending_count_ = count;
  }

  // Each turn checks cancellation, then fill, then waits up to 100 ms, so a cancelled read returns
  // -1 within about 100 ms even if the writer is silent.
  gssize read(void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
      if (auto got = fill(buffer, count)) return *got;
      // Woken by the writer; a cancellation is seen within the wait's step.
      changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
  }

  // The writer wrote, ended or failed.
  void notice() {
    // A parked asynchronous read completes only when fill now gives something; a notice that
    // brings no bytes while the answer is open leaves it parked.
    std::unique_lock lock(mutex_);
    changed_.notify_all();
    if (pending_ == nullptr) return;
    const auto got = fill(pending_buffer_, pending_count_);
    if (!got) return;
    GTask* task = std::exchange(pending_, nullptr);
    lock.unlock();
    g_task_return_int(task, *got);
    g_object_unref(task);
  }

 private:
  // What a read gives now: bytes, 0 at the end, none while the writer is still to write.
  std::optional<gssize> fill(void* buffer, gsize count) {
    // Runs with mutex_ held, on the reader's thread or the writer's. Bytes still in the answer
    // come first, whatever its state.
    const std::span<char> room(static_cast<char*>(buffer), count);
    const core::AnswerStream::Read read = answer_->read(room);
    if (read.bytes > 0) return static_cast<gssize>(read.bytes);
    switch (read.state) {
      case core::AnswerStream::State::Open:
        return std::nullopt;
      case core::AnswerStream::State::Ended:
        return 0;
      case core::AnswerStream::State::Failed:
        break;
    }
    // The trailer is built once and handed out across reads: a 20-byte trailer read with count 8
    // gives 8, 8, 4 and then 0, which ends the stream.
    if (!trailer_) trailer_ = '\0' + core::to_json_text(core::Json(answer_->failure()));
    const std::size_t bytes = std::min(trailer_->size() - trailer_read_, room.size());
    std::memcpy(room.data(), trailer_->data() + trailer_read_, bytes);
    trailer_read_ += bytes;
    return static_cast<gssize>(bytes);
  }

  std::shared_ptr<core::AnswerStream> answer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  GTask* pending_ = nullptr;
  void* pending_buffer_ = nullptr;
  gsize pending_count_ = 0;
  std::optional<std::string> trailer_;
  std::size_t trailer_read_ = 0;
};

// GObject allocates instances as zeroed memory and runs no C++ constructors, so the reader sits
// behind a heap shared_ptr set in body_of_stream and deleted in finalize.
struct HalborAnswerInput {
  GInputStream parent;
  std::shared_ptr<StreamReader>* reader;
};

struct HalborAnswerInputClass {
  GInputStreamClass parent;
};

G_DEFINE_TYPE(HalborAnswerInput, halbor_answer_input, G_TYPE_INPUT_STREAM)

StreamReader& reader_of(GInputStream* stream) {
  // Valid only for streams made by body_of_stream, which sets the reader pointer right after
  // creation.
  return **reinterpret_cast<HalborAnswerInput*>(stream)->reader;
}

gssize answer_input_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                         GError** error) {
  return reader_of(stream).read(buffer, count, cancellable, error);
}

// The priority is ignored. An already cancelled task ends with that error without touching the
// reader; otherwise its reference passes to read_async.
void answer_input_read_async(GInputStream* stream, void* buffer, gsize count, int,
                             GCancellable* cancellable, GAsyncReadyCallback callback,
                             gpointer data) {
  GTask* task = g_task_new(stream, cancellable, callback, data);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(answer_input_read_async));
  if (g_task_return_error_if_cancelled(task)) {
    g_object_unref(task);
    return;
  }
  reader_of(stream).read_async(task, buffer, count);
}

gssize answer_input_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

// Deletes this stream's shared_ptr; the listener's weak pointer then finds no reader, so later
// notices do nothing.
void answer_input_finalize(GObject* object) {
  delete reinterpret_cast<HalborAnswerInput*>(object)->reader;
  G_OBJECT_CLASS(halbor_answer_input_parent_class)->finalize(object);
}

void halbor_answer_input_class_init(HalborAnswerInputClass* type) {
  G_OBJECT_CLASS(type)->finalize = answer_input_finalize;
  auto* input = G_INPUT_STREAM_CLASS(type);
  input->read_fn = answer_input_read;
  input->read_async = answer_input_read_async;
  input->read_finish = answer_input_read_finish;
}

void halbor_answer_input_init(HalborAnswerInput*) {}

}  // namespace

// A strong capture would form a cycle, since the reader holds answer_ and the answer holds its
// listener.
AnswerBody body_of_stream(std::shared_ptr<core::AnswerStream> answer) {
  auto* stream =
      static_cast<HalborAnswerInput*>(g_object_new(halbor_answer_input_get_type(), nullptr));
  auto reader = std::make_shared<StreamReader>(answer);
  stream->reader = new std::shared_ptr<StreamReader>(reader);
  // The answer holds its notice for as long as it lives; the reader may go first.
  answer->listen([weak = std::weak_ptr<StreamReader>(reader)] {
    if (const auto reader = weak.lock()) reader->notice();
  });
  return AnswerBody{G_INPUT_STREAM(stream), -1};
}

AnswerBody body_of_text(std::string text) {
  // Read before the move empties `text`; the memory stream takes its own reference to the bytes,
  // so this one is dropped.
  const auto size = static_cast<gint64>(text.size());
  GBytes* bytes = bytes_of(std::move(text));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  return AnswerBody{stream, size};
}

// Pieces keep their order because the gathered run is flushed before each view: 10 KB, 10 KB, 100
// KB and 5 KB give a 20 KB block, a 100 KB view and a 5 KB block, size 125 KB. No pieces give an
// empty stream of size 0.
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

// Layout "5,a:3,b" with body `{"x"}abcdefgh` gives json `{"x"}`, a = "abc" and b = "defgh". At
// least one text is needed; each given size is checked against what is left, so `at` never passes
// the body's end.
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
  // The texts were copied out above, so the body can now be cut to its JSON prefix.
  body.resize(*json_size);
  call.json = std::move(body);
  return call;
}

HeldAnswers::~HeldAnswers() {
  for (auto& [ticket, held] : held_) g_object_unref(held.body.stream);
}

// One counter serves all three maps, so a ticket names at most one entry anywhere. The entry takes
// over the body's stream reference.
std::string HeldAnswers::hold(std::string label, char kind, AnswerBody body) {
  std::string ticket = next_ticket();
  held_.emplace(ticket, Held{std::move(label), kind, body});
  return ticket;
}

// A label mismatch leaves the answer held; on success the caller owns the stream reference.
std::optional<HeldAnswers::Held> HeldAnswers::take(std::string_view ticket,
                                                   std::string_view label) {
  auto found = held_.find(ticket);
  if (found == held_.end() || found->second.label != label) return std::nullopt;
  Held held = std::move(found->second);
  held_.erase(found);
  return held;
}

std::string HeldAnswers::hold_in_parts(std::string label, std::string text) {
  std::string ticket = next_ticket();
  in_parts_.emplace(ticket, InParts{std::move(label), std::move(text)});
  return ticket;
}

// Units are counted per character by lead byte: one for sequences of one to three bytes, two for
// four. With units 3 and "ab", a four-byte character, "c" left, the part is "ab"; the next gives
// the rest and is last. Breaking only once something is counted means units 0 still gives one
// character.
std::optional<HeldAnswers::Part> HeldAnswers::take_part(std::string_view ticket,
                                                        std::string_view label, std::size_t units) {
  auto found = in_parts_.find(ticket);
  if (found == in_parts_.end() || found->second.label != label) return std::nullopt;
  InParts& held = found->second;
  const std::string& text = held.text;
  std::size_t end = held.taken;
  for (std::size_t counted = 0; end < text.size();) {
    // Runs of ASCII, most of any text, eight bytes at a time: counting every byte held the
    // window ~20 ms a part.
    if (std::uint64_t word; text.size() - end >= 8 && counted + 8 <= units) {
      std::memcpy(&word, text.data() + end, 8);
      // Zero under the mask means all eight bytes are ASCII; memcpy avoids an unaligned load.
      if ((word & 0x8080808080808080ULL) == 0) {
        counted += 8;
        end += 8;
        continue;
      }
    }
    const auto lead = static_cast<unsigned char>(text[end]);
    // A character of four bytes is two units in the page's strings.
    const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::size_t weight = size == 4 ? 2 : 1;
    if (counted + weight > units && counted > 0) break;
    counted += weight;
    end = std::min(text.size(), end + size);
  }
  // Built before the erase below, since `text` and `held` refer into the map entry.
  Part part{text.substr(held.taken, end - held.taken), end == text.size()};
  held.taken = end;
  if (part.last) in_parts_.erase(found);
  return part;
}

// A mismatched label leaves the existing text unchanged.
std::optional<std::string> HeldAnswers::add_text_part(std::string_view id, std::string_view label,
                                                      std::string part) {
  if (id.empty()) {
    std::string ticket = next_ticket();
    incoming_.emplace(ticket, Incoming{std::string(label), std::move(part)});
    return ticket;
  }
  auto found = incoming_.find(id);
  if (found == incoming_.end() || found->second.label != label) return std::nullopt;
  found->second.text += part;
  return std::string(id);
}

// The text is moved out and the id forgotten, so a second take gives none.
std::optional<std::string> HeldAnswers::take_text(std::string_view id, std::string_view label) {
  auto found = incoming_.find(id);
  if (found == incoming_.end() || found->second.label != label) return std::nullopt;
  std::string text = std::move(found->second.text);
  incoming_.erase(found);
  return text;
}

// Labels match exactly, not as patterns; held streams are unreferenced as their entries go.
void HeldAnswers::drop_window(std::string_view label) {
  std::erase_if(held_, [label](auto& entry) {
    if (entry.second.label != label) return false;
    g_object_unref(entry.second.body.stream);
    return true;
  });
  std::erase_if(in_parts_, [label](const auto& entry) { return entry.second.label == label; });
  std::erase_if(incoming_, [label](const auto& entry) { return entry.second.label == label; });
}

}  // namespace halbor::host
