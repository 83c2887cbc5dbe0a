/*
 * Implements the stream under one mutex. The writer appends views and then ends or fails the
 * stream, and the reader copies out what it has not yet read. A single notice callback tells the
 * reader of each change. The callback is copied out under the lock and called only after the lock
 * is released, so a notice that calls read() does not deadlock.
 */
#include "core/answer_stream.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace halbor::core {

void AnswerStream::add(std::string_view piece) {
  // An empty piece is dropped, so the reader is not notified for nothing.
  if (piece.empty()) return;
  std::shared_ptr<const std::function<void()>> notice;
  {
    std::lock_guard lock(mutex_);
    assert(state_ == State::Open);
    pieces_.push_back(piece);
    notice = notice_;
  }
  if (notice) (*notice)();
}

// Owners are held until the stream is destroyed, which keeps the storage behind earlier views
// alive.
void AnswerStream::keep(std::shared_ptr<const void> owner) {
  std::lock_guard lock(mutex_);
  kept_.push_back(std::move(owner));
}

void AnswerStream::end() { changed(State::Ended); }

void AnswerStream::fail(std::string message) {
  {
    std::lock_guard lock(mutex_);
    failure_ = std::move(message);
  }
  changed(State::Failed);
}

void AnswerStream::changed(State next) {
  std::shared_ptr<const std::function<void()>> notice;
  {
    std::lock_guard lock(mutex_);
    assert(state_ == State::Open);
    state_ = next;
    notice = notice_;
  }
  if (notice) (*notice)();
}

void AnswerStream::listen(std::function<void()> notice) {
  auto shared = std::make_shared<const std::function<void()>>(std::move(notice));
  bool something = false;
  {
    std::lock_guard lock(mutex_);
    assert(!notice_);
    notice_ = shared;
    // A reader that starts listening after pieces or an end already arrived is notified at once.
    something = !pieces_.empty() || state_ != State::Open;
  }
  if (something) (*shared)();
}

AnswerStream::Read AnswerStream::read(std::span<char> buffer) {
  std::lock_guard lock(mutex_);
  Read read;
  // What was written before a failure is not the answer.
  while (state_ != State::Failed && read.bytes < buffer.size() && next_piece_ < pieces_.size()) {
    const std::string_view piece = pieces_[next_piece_];
    // Copies the rest of the current piece, or as much as fits. With a 10-byte piece at offset 4
    // and 3 bytes of room, 3 bytes are copied, and the next read resumes at offset 7.
    const std::size_t bytes = std::min(piece.size() - offset_, buffer.size() - read.bytes);
    std::memcpy(buffer.data() + read.bytes, piece.data() + offset_, bytes);
    read.bytes += bytes;
    offset_ += bytes;
    if (offset_ == piece.size()) {
      ++next_piece_;
      offset_ = 0;
    }
  }
  read.state = state_;
  return read;
}

AnswerStream::State AnswerStream::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

const std::string& AnswerStream::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

JsonPieces AnswerStream::written(const std::shared_ptr<AnswerStream>& stream) {
  assert(stream->state() == State::Ended);
  // Passes the shared stream along with the address of its pieces, so the views and the owners the
  // stream keeps stay alive for the JsonPieces. No lock is taken here: the stream has ended, and
  // add() asserts Open.
  return JsonPieces(stream, &stream->pieces_);
}

}  // namespace halbor::core
