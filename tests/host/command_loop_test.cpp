#include "host/command_loop.h"

#include <future>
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

TEST(EventHub, DeliversEventsInOrderWithOneDeliveryPerBatch) {
  std::vector<std::function<void()>> posted;
  std::vector<EventHub::Batch> delivered;
  EventHub hub([&](const EventHub::Batch& batch) { delivered.push_back(batch); },
               [&](std::function<void()> run) { posted.push_back(std::move(run)); });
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
