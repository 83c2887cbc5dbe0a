#include "host/main_thread.h"

#include <mutex>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

namespace halbor::host {
namespace {

// Work posted from a command's thread while no one runs the main loop (before it starts, and
// while the shutdown waits for the last call) must still wait for the main thread: run on the
// posting thread, a reply's JavaScriptCore value would be made there while the main thread
// tears the windows down.
TEST(MainThreadTest, RunsPostedWorkOnTheMainThreadOnlyAndInOrder) {
  adopt_main_thread();
  const std::thread::id main = std::this_thread::get_id();

  bool at_once = false;
  post_to_main([&] { at_once = true; });
  EXPECT_TRUE(at_once) << "posted on the main thread, it runs at once";

  std::mutex mutex;
  std::vector<std::pair<int, std::thread::id>> ran;
  std::thread command_loop([&] {
    for (int i = 0; i < 3; ++i) {
      post_to_main([&, i] {
        std::lock_guard lock(mutex);
        ran.emplace_back(i, std::this_thread::get_id());
      });
    }
  });
  command_loop.join();
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(ran.empty()) << "nothing runs before the main thread runs its loop";
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  std::lock_guard lock(mutex);
  ASSERT_EQ(ran.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ran[i].first, i);
    EXPECT_EQ(ran[i].second, main) << i;
  }
}

}  // namespace
}  // namespace halbor::host
