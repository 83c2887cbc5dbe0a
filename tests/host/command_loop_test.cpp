#include "host/command_loop.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "host/event_hub.h"

namespace halbor::host {
namespace {

TEST(CommandLoop, RunsJobsOneAtATimeInArrivalOrderOffTheCallersThread) {
  std::vector<int> order;
  std::thread::id caller = std::this_thread::get_id();
  std::vector<std::thread::id> threads;
  std::promise<void> done;
  {
    CommandLoop loop;
    for (int i = 0; i < 100; ++i) {
      loop.post([&, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
    loop.post([&] { done.set_value(); });
    done.get_future().wait();
  }
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  for (auto id : threads) {
    EXPECT_NE(id, caller);
    EXPECT_EQ(id, threads.front());
  }
}

TEST(CommandLoop, StopDropsQueuedJobsAndLeavesAJobPastTheDeadlineToFinishOnItsOwn) {
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> finished = false;
  std::atomic<int> ran_after = 0;
  auto dropped = std::make_shared<int>(0);
  std::weak_ptr<int> dropped_alive = dropped;
  CommandLoop loop;
  loop.post([&] {
    started.set_value();
    released.wait();
    finished = true;
  });
  loop.post([&, hold = std::move(dropped)] { ++ran_after; });
  started.get_future().wait();

  EXPECT_FALSE(loop.stop(std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
  // The queued job is gone with what it held, before the running one has finished.
  EXPECT_TRUE(dropped_alive.expired());
  EXPECT_FALSE(finished);
  loop.post([&] { ++ran_after; });
  release.set_value();
  for (int i = 0; i < 500 && !finished; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(ran_after, 0);
}

TEST(CommandLoop, StopOfAnIdleLoopEndsItsThreadAtOnce) {
  CommandLoop loop;
  std::promise<void> done;
  loop.post([&] { done.set_value(); });
  done.get_future().wait();
  EXPECT_TRUE(loop.stop(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
}

TEST(EventHub, AfterCloseDropsNewEventsAndDeliversNothingOfWhatWasQueued) {
  std::vector<std::function<void()>> posted;
  std::vector<EventHub::Batch> delivered;
  auto hub = std::make_shared<EventHub>(
      [&](const EventHub::Batch& batch) { delivered.push_back(batch); },
      [&](std::function<void()> run) { posted.push_back(std::move(run)); });
  hub->emit("terminal-exit", core::Json{{"terminal_id", "t1"}});
  hub->close();
  hub->emit("terminal-exit", core::Json{{"terminal_id", "t2"}});
  ASSERT_EQ(posted.size(), 1u);
  posted.front()();
  EXPECT_TRUE(delivered.empty());

  // A delivery scheduled before the last owner let go does nothing afterwards.
  auto late = std::make_shared<EventHub>(
      [&](const EventHub::Batch& batch) { delivered.push_back(batch); },
      [&](std::function<void()> run) { posted.push_back(std::move(run)); });
  late->emit("terminal-exit", core::Json{{"terminal_id", "t3"}});
  late.reset();
  ASSERT_EQ(posted.size(), 2u);
  posted.back()();
  EXPECT_TRUE(delivered.empty());
}

TEST(EventHub, DeliversEventsInOrderWithOneDeliveryPerBatch) {
  std::vector<std::function<void()>> posted;
  std::vector<EventHub::Batch> delivered;
  auto owned = std::make_shared<EventHub>(
      [&](const EventHub::Batch& batch) { delivered.push_back(batch); },
      [&](std::function<void()> run) { posted.push_back(std::move(run)); });
  EventHub& hub = *owned;
  hub.emit("terminal-output", core::Json{{"terminal_id", "t1"}, {"data", {104, 105}}});
  hub.emit("flutter-output", core::Json("say \"hi\"\u2028</script>"));
  ASSERT_EQ(posted.size(), 1u);
  posted.front()();
  hub.emit("terminal-exit", core::Json{{"terminal_id", "t1"}});
  ASSERT_EQ(posted.size(), 2u);
  posted.back()();

  ASSERT_EQ(delivered.size(), 2u);
  ASSERT_EQ(delivered[0].size(), 2u);
  EXPECT_EQ(delivered[0][0].first, "terminal-output");
  EXPECT_EQ(
      delivered[0][0].second,
      R"(window.__halbor.emit("terminal-output",JSON.parse("{\"terminal_id\":\"t1\",\"data\":[104,105]}"));)");
  EXPECT_EQ(delivered[0][1].second,
            R"(window.__halbor.emit("flutter-output",JSON.parse("\"say \\\"hi\\\")"
            "\u2028"
            R"(</script>\""));)");
  ASSERT_EQ(delivered[1].size(), 1u);
  EXPECT_EQ(delivered[1][0].first, "terminal-exit");
}

}  // namespace
}  // namespace halbor::host
