// halbor-invoke: sends calls through the real command dispatch from the command line.
//
//   halbor-invoke [--linger MS] NAME [JSON]   one call; prints the answer's JSON text and
//                                              exits 0, or prints the error value and exits 1
//   halbor-invoke [--linger MS] -              calls from stdin, one a line: "NAME JSON" or
//                                              "sleep MS"; prints "ok JSON" or "err JSON" each
// Events go to stderr, one JSON line each: {"event":NAME,"payload":...}. The answers are the
// only thing on stdout: whatever else the process writes there (diagnostic lines of the
// commands) goes to stderr too.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/command_table.h"
#include "core/dispatch.h"
#include "core/json.h"
#include "platform/io.h"
#include "platform/memory.h"

namespace {

using namespace halbor;

class StderrEvents final : public core::EventSink {
 public:
  void emit(std::string_view event, const core::Json& payload) override {
    core::Json line;
    line["event"] = std::string(event);
    line["payload"] = payload;
    const std::string text = core::to_json_text(line) + "\n";
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }

 private:
  std::mutex mutex_;
};

// An answer as it came: its text whole, in pieces (written out without joining them: an
// answer may be hundreds of MB), or a string answer as the string itself (a file's text,
// escaped only on its way out).
struct Reply {
  bool ok = false;
  std::string text;
  core::JsonPieces pieces;
  std::optional<std::string> string;
};

// With `storage` (which `payload_text` lies in), a large string of the arguments may take the
// storage over rather than be copied out of it.
Reply call(const core::AppHandle& app, std::string name, std::string_view payload_text,
           std::string* storage = nullptr) {
  core::Payload payload = core::Json(nullptr);
  if (!payload_text.empty()) {
    auto parsed =
        storage == nullptr
            ? core::parse_json(payload_text)
            : core::parse_json_in_place(
                  *storage, static_cast<std::size_t>(payload_text.data() - storage->data()),
                  payload_text.size());
    if (!parsed) {
      return Reply{
          false, core::to_json_text(core::Json(core::invalid_json_arguments_text(parsed.error()))),
          nullptr, std::nullopt};
    }
    payload = std::move(*parsed);
  } else {
    payload = core::Json::object();
  }
  auto promise = std::make_shared<std::promise<Reply>>();
  auto answer = promise->get_future();
  core::CommandInvocation invocation{
      std::move(name), std::move(payload), app,
      core::Responder(
          [promise](core::Answer a) {
            promise->set_value(Reply{a.ok, std::move(a.json_text), nullptr, std::nullopt});
          },
          [promise](core::JsonPieces pieces) {
            promise->set_value(Reply{true, {}, std::move(pieces), std::nullopt});
          },
          [promise](std::string text) {
            promise->set_value(Reply{true, {}, nullptr, std::move(text)});
          })};
  if (!core::dispatch_command(app::command_table(), invocation)) {
    return Reply{false,
                 core::to_json_text(core::Json(core::command_not_found_text(invocation.name))),
                 nullptr, std::nullopt};
  }
  return answer.get();
}

// Where the answers go: the original standard output.
class AnswerChannel {
 public:
  AnswerChannel() {
    if (auto original = platform::divert_standard_output()) fd_ = std::move(*original);
  }
  // `prefix`, the answer's text and a line feed. A reply `kept` until the process ends is
  // lent to a pipe rather than copied into it.
  void write(std::string_view prefix, const Reply& reply, bool kept = false) {
    if (reply.string) return write_string(prefix, *reply.string);
    std::vector<std::string_view> pieces{prefix};
    if (reply.pieces) {
      pieces.insert(pieces.end(), reply.pieces->begin(), reply.pieces->end());
    } else {
      pieces.push_back(reply.text);
    }
    pieces.push_back("\n");
    if (fd_.valid()) {
      (void)(kept ? platform::write_all_lent(fd_, pieces) : platform::write_all(fd_, pieces));
    } else {
      for (const std::string_view piece : pieces)
        std::fwrite(piece.data(), 1, piece.size(), stdout);
      std::fflush(stdout);
    }
  }

 private:
  // Escaped a block at a time as it goes out, so the answer's text is never built whole.
  void write_string(std::string_view prefix, std::string_view text) {
    core::JsonBlockWriter out(kBlockSize, [this](std::string_view block) {
      if (fd_.valid()) return platform::write_all(fd_, block).has_value();
      return std::fwrite(block.data(), 1, block.size(), stdout) == block.size();
    });
    out.raw(prefix);
    out.string(text);
    out.raw("\n");
    (void)out.finish();
    if (!fd_.valid()) std::fflush(stdout);
  }

  // Small enough to stay in the processor's cache between the escaping and the write.
  static constexpr std::size_t kBlockSize = std::size_t{256} << 10;

  platform::UniqueHandle fd_;
};

// Lines of the standard input, each as it comes: a call's line may be a 100 MB argument,
// which is read in large blocks and handed on without copies.
class InputLines {
 public:
  InputLines() : fd_(platform::standard_input()) {}
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;
  ~InputLines() { (void)fd_.release(); }

  // The next line without its line end; nullopt at the end of the input. The view holds until
  // the next call.
  std::optional<std::string_view> next() {
    if (!sized_) {
      // Input from a file: room for all of it at once, so a long line is never moved.
      sized_ = true;
      if (const auto left = platform::bytes_left_in_file(fd_)) {
        platform::reserve_with_large_pages(buffer_, *left + 1);
        from_file_ = true;
      }
    }
    // The lines before stay where they are until more input is read: moving what follows
    // them for each line would move a file read whole once per line.
    start_ += std::exchange(consumed_, 0);
    std::size_t searched = start_;
    for (;;) {
      if (const auto* end = static_cast<const char*>(
              std::memchr(buffer_.data() + searched, '\n', buffer_.size() - searched))) {
        const auto length = static_cast<std::size_t>(end - buffer_.data()) - start_;
        consumed_ = length + 1;
        return std::string_view(buffer_.data() + start_, length);
      }
      if (ended_) break;
      buffer_.erase(0, std::exchange(start_, 0));
      searched = buffer_.size();
      // Room already taken is used first: for input from a file, it holds all there is.
      // Otherwise the room grows without being cleared first, and by as much as it holds, so
      // a long line is moved a few times at the most.
      const std::size_t room = buffer_.capacity() - searched;
      const std::size_t block = room >= (std::size_t{1} << 16) || (room > 0 && from_file_)
                                    ? room
                                    : std::max<std::size_t>(1 << 16, buffer_.size());
      platform::reserve_with_large_pages(buffer_, searched + block);
      std::optional<std::size_t> got;
      buffer_.resize_and_overwrite(searched + block, [&](char* data, std::size_t) {
        auto read = platform::read_some(fd_, std::span<char>(data + searched, block));
        got = read ? std::optional<std::size_t>(*read) : std::nullopt;
        return searched + got.value_or(0);
      });
      if (!got || *got == 0) ended_ = true;
    }
    if (start_ == buffer_.size()) return std::nullopt;
    consumed_ = buffer_.size() - start_;
    return std::string_view(buffer_).substr(start_);
  }

  // The storage that the line next() gave last lies in, for its reader to take (the line's
  // view holds while the storage lives); what follows the line stays for the next call.
  std::string take_storage() {
    std::string rest(std::string_view(buffer_).substr(start_ + consumed_));
    start_ = 0;
    consumed_ = 0;
    return std::exchange(buffer_, std::move(rest));
  }

 private:
  platform::UniqueHandle fd_;
  std::string buffer_;
  std::size_t start_ = 0;  // where the lines not yet given begin
  std::size_t consumed_ = 0;
  bool ended_ = false;
  bool sized_ = false;
  bool from_file_ = false;
};

int run_stdin(const core::AppHandle& app, AnswerChannel& answers) {
  InputLines input;
  while (const auto next = input.next()) {
    std::string_view line = *next;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t space = line.find(' ');
    const std::string_view name = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? "" : line.substr(space + 1);
    if (name == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(std::string(rest).c_str())));
      continue;
    }
    // A line of a megabyte or more is most likely a file's text or a run's output.
    std::string storage;
    if (line.size() >= (std::size_t{1} << 20)) storage = input.take_storage();
    const Reply reply = call(app, std::string(name), rest, storage.empty() ? nullptr : &storage);
    answers.write(reply.ok ? "ok " : "err ", reply);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::ignore_broken_pipe_signal();
  const std::vector<std::string> args = platform::program_arguments(argc, argv);
  long linger_ms = 0;
  std::size_t arg = 0;
  if (arg + 1 < args.size() && args[arg] == "--linger") {
    linger_ms = std::atol(args[arg + 1].c_str());
    arg += 2;
  }
  if (arg >= args.size()) {
    std::fputs("usage: halbor-invoke [--linger MS] NAME [JSON] | -\n", stderr);
    return 2;
  }
  AnswerChannel answers;
  auto states = app::make_managed_states();
  core::AppHandle app{std::make_shared<StderrEvents>(), states.get()};

  int status = 0;
  Reply reply;  // never freed: the exit gives its memory back at once
  if (args[arg] == "-") {
    status = run_stdin(app, answers);
  } else {
    reply = call(app, args[arg], arg + 1 < args.size() ? std::string_view(args[arg + 1]) : "");
    answers.write("", reply, true);
    status = reply.ok ? 0 : 1;
  }
  if (linger_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(linger_ms));
  // Ends what the calls left running, so no child outlives the tool.
  app::end_managed_processes(*states);
  std::fflush(stdout);
  std::fflush(stderr);
  // Output threads may still be reading; leave without running static destructors under them.
  std::_Exit(status);
}
