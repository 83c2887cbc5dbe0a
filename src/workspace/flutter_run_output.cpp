#include "workspace/flutter_run_output.h"

#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include "core/text.h"
#include "platform/io.h"

namespace halbor::workspace {
namespace {

constexpr std::size_t kReadBufferSize = 8192;

// Forwards one line unless it repeats the last one; false when the line ends the stream.
// Only a line that ended with "\n" loses a "\r" before it.
bool forward_line(const core::AppHandle& app, LastOutputLine& last, std::string_view line,
                  bool terminated) {
  if (!core::is_valid_utf8(line)) return false;
  if (terminated && line.ends_with('\r')) line.remove_suffix(1);
  {
    auto stored = last.lock();
    if (!stored) return true;  // unusable: the line is dropped, reading goes on
    std::optional<std::string>& previous = **stored;
    if (previous && *previous == line) return true;
    if (previous) {
      previous->assign(line);  // reuses the stored line's buffer
    } else {
      previous.emplace(line);
    }
  }
  try {
    app.emit(kFlutterOutputEvent, core::Json(std::string(line)));
  } catch (const std::exception&) {
    // A window that cannot take the event must not end the stream for the others.
  }
  return true;
}

}  // namespace

void forward_flutter_output(core::AppHandle app, std::shared_ptr<LastOutputLine> last,
                            platform::UniqueHandle pipe) noexcept {
  try {
    std::array<char, kReadBufferSize> buffer;
    std::string pending;  // bytes of a line whose end has not arrived yet
    for (;;) {
      auto count = platform::read_some(pipe, buffer);
      if (!count) return;  // a failed read ends the stream; a partial line is not a line
      if (*count == 0) break;
      std::string_view chunk(buffer.data(), *count);
      for (std::size_t end; (end = chunk.find('\n')) != std::string_view::npos;) {
        bool go_on;
        if (pending.empty()) {
          go_on = forward_line(app, *last, chunk.substr(0, end), true);
        } else {
          pending.append(chunk.substr(0, end));
          go_on = forward_line(app, *last, pending, true);
          pending.clear();
        }
        if (!go_on) return;
        chunk.remove_prefix(end + 1);
      }
      pending.append(chunk);
    }
    if (!pending.empty()) (void)forward_line(app, *last, pending, false);
  } catch (const std::exception&) {
    // Out of memory for a line: this stream ends, the run and the other stream go on.
  }
}

}  // namespace halbor::workspace
