#pragma once

// Large answers and arguments as the page scheme carries them: a response body the web view
// reads as it lies, and a request body that holds a call's long texts beside its JSON.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "core/answer_stream.h"
#include "core/responder.h"

namespace halbor::host {

// An answer's bytes as a stream; the stream owns them.
struct AnswerBody {
  GInputStream* stream = nullptr;  // a new reference
  gint64 size = 0;                 // -1 while it is still written
};

// A stream over `text`, without a copy.
AnswerBody body_of_text(std::string text);
// A stream over the pieces in order. Pieces of 64 KiB or more are read where they lie, the
// small ones between them gathered into blocks of their own, so that neither a 268 MB answer
// is copied on the main thread nor a stream is made of a hundred thousand tiny chunks.
AnswerBody body_of_pieces(const core::JsonPieces& pieces);

// A stream of what `answer` is written with, read as it is written; a read waits for more.
// A failure ends it with a zero byte and the failure's text as JSON: no JSON text holds a
// zero byte, so a reader tells the failure from the answer's text.
AnswerBody body_of_stream(std::shared_ptr<core::AnswerStream> answer);

// A call whose long texts came as the body of a page-scheme request: the JSON of its other
// arguments, then each text as UTF-8, in the order `layout` names them. `layout` is
// "JSON_BYTES,NAME:BYTES,...,NAME": the last text runs to the end of the body. Names are
// URI-escaped. Fails with "malformed call" when the sizes do not fit the body.
struct CallWithTexts {
  std::string json;
  std::vector<std::pair<std::string, std::string>> texts;
};
[[nodiscard]] std::expected<CallWithTexts, std::string> split_call_body(std::string_view layout,
                                                                        std::string body);

// Answers of the message channel too large for its reply, held until the page that asked
// takes them, and long argument texts the page sends ahead of its call. Main thread only.
class HeldAnswers {
 public:
  struct Held {
    std::string label;  // the window whose page may take it
    // 'o' JSON answer, 'e' JSON error, 't' the text itself, 's' JSON written as it is made
    char kind = 'o';
    AnswerBody body;
  };
  HeldAnswers() = default;
  HeldAnswers(const HeldAnswers&) = delete;
  HeldAnswers& operator=(const HeldAnswers&) = delete;
  ~HeldAnswers();

  // Holds `body` (taking its stream) and gives the ticket the page takes it with.
  std::string hold(std::string label, char kind, AnswerBody body);
  // The answer held under `ticket` for window `label`, which it no longer holds; none for
  // another window's ticket or one already taken.
  std::optional<Held> take(std::string_view ticket, std::string_view label);
  // Holds a long text (valid UTF-8) that the page takes a part at a time over the message
  // channel, and gives the ticket it takes them with.
  std::string hold_in_parts(std::string label, std::string text);
  // The next part of the text held under `ticket` for window `label`: `units` UTF-16 code
  // units of it as the page counts them (fewer only at the end, or where a character of two
  // units would be cut), and whether it is the last, after which it is held no more. None for
  // another window's ticket or one already taken whole. Parts of a fixed length in the page's
  // terms let the page slice the text it joined from them without ever copying it whole.
  struct Part {
    std::string text;
    bool last = false;
  };
  std::optional<Part> take_part(std::string_view ticket, std::string_view label, std::size_t units);
  // A long argument text that the page sends a part at a time before its call: `part` goes
  // after the parts given under `id` for window `label`, or begins a text of its own when
  // `id` is empty. Gives the id to go on with; none for another window's id or an unknown one.
  std::optional<std::string> add_text_part(std::string_view id, std::string_view label,
                                           std::string part);
  // The text sent under `id` by window `label`, which is then held no more.
  std::optional<std::string> take_text(std::string_view id, std::string_view label);
  // The window's page went: what it did not take goes too.
  void drop_window(std::string_view label);
  std::size_t size() const { return held_.size() + in_parts_.size() + incoming_.size(); }

 private:
  struct InParts {
    std::string label;
    std::string text;
    std::size_t taken = 0;
  };
  std::string next_ticket() { return std::to_string(++next_); }

  std::map<std::string, Held, std::less<>> held_;
  std::map<std::string, InParts, std::less<>> in_parts_;
  struct Incoming {
    std::string label;
    std::string text;
  };
  std::map<std::string, Incoming, std::less<>> incoming_;
  std::uint64_t next_ = 0;
};

}  // namespace halbor::host
