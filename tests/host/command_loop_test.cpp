/*
 * Tests CommandLoop: posted jobs run one at a time, in posting order, on a single thread other
 * than the poster's. stop(deadline) drops queued jobs at once, returns false while a running job
 * outlasts the deadline and leaves it to finish on its own, and returns true when the loop is
 * idle.
 */
#include "host/command_loop.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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
    // Waiting for the last job means all 100 have run before the loop is destroyed, and only the
    // worker touched the vectors until then.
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
  // The job holds the shared_ptr, so its destruction shows through dropped_alive.
  loop.post([&, hold = std::move(dropped)] { ++ran_after; });
  started.get_future().wait();

  // The first job is blocked past the 50 ms deadline, so stop reports false.
  EXPECT_FALSE(loop.stop(std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
  // The queued job is gone with what it held, before the running one has finished.
  EXPECT_TRUE(dropped_alive.expired());
  EXPECT_FALSE(finished);
  // A job posted after stop never runs, as ran_after stays 0.
  loop.post([&] { ++ran_after; });
  release.set_value();
  // Gives the released job up to about 5 s to finish.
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

}  // namespace
}  // namespace halbor::host
