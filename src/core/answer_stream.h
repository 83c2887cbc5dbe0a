#pragma once

// An answer that leaves while it is made: its JSON text in pieces, in order, then its end or
// a failure, which the reader takes as they come. A search's first hits reach the page while
// the rest of the files are still searched.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/responder.h"

namespace halbor::core {

// Thread-safe: one writer, one reader, each on any thread.
class AnswerStream {
 public:
  enum class State { Open, Ended, Failed };
  struct Read {
    std::size_t bytes = 0;  // copied
    State state = State::Open;
  };

  AnswerStream() = default;
  AnswerStream(const AnswerStream&) = delete;
  AnswerStream& operator=(const AnswerStream&) = delete;

  // The writer's side. A piece is a view: what it views must outlive the stream, or be
  // handed to keep(). After end() or fail(), nothing more is written.
  void add(std::string_view piece);
  void keep(std::shared_ptr<const void> owner);
  // The text written is the whole answer.
  void end();
  // The answer is the failure `message` instead, whatever was written before.
  void fail(std::string message);

  // The reader's side. `notice` hears, on the writer's thread, of each piece and of the end;
  // when something is there already it hears at once. Set once.
  void listen(std::function<void()> notice);
  // Copies into `buffer` what is written and not yet read (nothing once it has failed); the
  // state says whether more may come once nothing is left to read.
  Read read(std::span<char> buffer);
  State state() const;
  const std::string& failure() const;  // once Failed

  // The whole answer once it has ended, its pieces kept alive by the stream.
  static JsonPieces written(const std::shared_ptr<AnswerStream>& stream);

 private:
  void changed(State next);

  mutable std::mutex mutex_;
  std::vector<std::string_view> pieces_;
  std::vector<std::shared_ptr<const void>> kept_;
  std::size_t next_piece_ = 0;  // the reader's place
  std::size_t offset_ = 0;      // within that piece
  State state_ = State::Open;
  std::string failure_;
  std::shared_ptr<const std::function<void()>> notice_;
};

}  // namespace halbor::core
