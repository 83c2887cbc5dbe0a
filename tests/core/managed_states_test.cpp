/*
 * Checks that ManagedStates keeps one value per type, created by manage and read back through get
 * or find, and destroys them in the reverse order of registration. A command dispatched against a
 * ManagedStates that lacks the state it needs must still answer, with a failed Answer that names
 * the command.
 */
#include "core/managed_states.h"

#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "core/dispatch.h"

namespace halbor::core {
namespace {

// Filled by the two destructors below, so the first test can read the order in which the managed
// values were released.
std::vector<std::string> released;

struct FirstState {
  int runs = 0;
  ~FirstState() { released.push_back("first"); }
};
struct SecondState {
  ~SecondState() { released.push_back("second"); }
};

TEST(ManagedStatesTest, EachTypeHasOneValueReleasedInReverseOrder) {
  released.clear();
  {
    ManagedStates states;
    FirstState& first = states.manage<FirstState>();
    states.manage<SecondState>();
    first.runs = 3;
    EXPECT_EQ(states.get<FirstState>().runs, 3);
    EXPECT_EQ(&states.get<FirstState>(), &first);
    // Registering FirstState a second time throws instead of replacing the value that first still
    // refers to.
    EXPECT_THROW(states.manage<FirstState>(), std::logic_error);
  }
  EXPECT_EQ(released, (std::vector<std::string>{"second", "first"}));
}

TEST(ManagedStatesTest, ACommandOnAStateThatWasNotRegisteredIsAnsweredAsABug) {
  ManagedStates none;
  EXPECT_EQ(none.find<FirstState>(), nullptr);
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  CommandInvocation call{"stop_flutter_project", Json::object(), AppHandle{nullptr, &none},
                         Responder([promise](Answer a) { promise->set_value(std::move(a)); })};
  ASSERT_TRUE(dispatch_command(app::command_table(), call));
  const Answer answer = future.get();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(Json::parse(answer.json_text),
            "Internal error in command stop_flutter_project: state not managed");
}

}  // namespace
}  // namespace halbor::core
