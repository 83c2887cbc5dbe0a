/*
 * Tests command dispatch through the app's command table. Each listed command must be found and
 * run on its expected thread, and names must match exactly. Argument readers must reject wrong
 * types and out-of-range numbers with fixed texts, and absent optional arguments and bytes
 * payloads must be handled. String answers must reach text transports as text, and task commands
 * must answer later through their Responder.
 */
#include "core/dispatch.h"

#include <future>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "core/text.h"
#include "support/fake_tools.h"

namespace halbor::core {
namespace {

using testing::Dispatcher;

// Thirty-two command names, each expected in the table; the dispatcher tests below call only a few
// of them.
constexpr std::string_view kAllCommands[] = {"greet",
                                             "get_default_terminal_directory",
                                             "list_project_files",
                                             "read_project_file",
                                             "write_project_file",
                                             "open_file",
                                             "search_project",
                                             "replace_in_project",
                                             "git_status",
                                             "git_stage",
                                             "git_unstage",
                                             "git_discard",
                                             "git_commit",
                                             "git_pull",
                                             "git_push",
                                             "git_init",
                                             "git_clone",
                                             "run_flutter_project",
                                             "stop_flutter_project",
                                             "flutter_hot_reload",
                                             "flutter_hot_restart",
                                             "flutter_build",
                                             "start_terminal",
                                             "write_terminal",
                                             "resize_terminal",
                                             "stop_terminal",
                                             "analyze_project_doctor",
                                             "apply_safe_fix",
                                             "detect_project",
                                             "check_environment",
                                             "detect_devices",
                                             "detect_run_targets"};

TEST(DispatchTest, EveryCommandIsFoundWithItsThread) {
  for (std::string_view name : kAllCommands) {
    auto kind = command_kind(app::command_table(), name);
    ASSERT_TRUE(kind.has_value()) << name;
    // Within this list, only these four run as tasks; every other name runs on the command loop.
    const bool task = name == "detect_project" || name == "check_environment" ||
                      name == "detect_devices" || name == "detect_run_targets";
    EXPECT_EQ(*kind, task ? CommandKind::Task : CommandKind::CommandLoop) << name;
  }
}

TEST(DispatchTest, NameMatchIsExact) {
  // Each differs from a real name by case, surrounding spaces, a prefix or suffix, truncation, an
  // embedded NUL or emptiness.
  const std::string_view near_misses[] = {"Greet",
                                          "greet ",
                                          " greet",
                                          "plugin:greet",
                                          "gree",
                                          "git_statu",
                                          std::string_view("git_status\0", 11),
                                          "",
                                          "GIT_STATUS",
                                          "detect_project_",
                                          "x_status"};
  Dispatcher dispatcher;
  for (std::string_view name : near_misses) {
    EXPECT_FALSE(command_kind(app::command_table(), name).has_value()) << name;
    // An unknown name gets an error answer whose JSON text repeats the name exactly as given.
    core::Answer answer = dispatcher.call(name, Json::object());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(Json::parse(answer.json_text), "Command " + std::string(name) + " not found");
  }
  // A very long name and invalid UTF-8 bytes are also not found.
  EXPECT_FALSE(command_kind(app::command_table(), std::string(5000, 'a')).has_value());
  EXPECT_FALSE(command_kind(app::command_table(), "\xff\xfe\xfd\xfc\xfb").has_value());
}

TEST(DispatchTest, GreetAnswersASentenceWithTheName) {
  Dispatcher dispatcher;
  // The extra unused key is ignored; only name is read.
  Json answer = dispatcher.ok("greet", {{"name", "Ada"}, {"unused", 1}});
  ASSERT_TRUE(answer.is_string());
  EXPECT_NE(answer.get<std::string>().find("Ada"), std::string::npos);
}

// One rejected call: the command name, its payload as JSON text, and the full error text expected
// back.
struct RejectionCase {
  const char* command;
  const char* payload;
  const char* error;
};

TEST(DispatchTest, ArgumentsAreRejectedWithTheReaderText) {
  // Each expected text names the key and command, then the reader's reason. Numbers with a decimal
  // point, even 1.0, are rejected as floating point, and 1e3 is also a float, shown as 1000.0.
  // 65536 is one above the u16 maximum and -1 is below zero, so both are invalid values, not
  // invalid types. Non-object payloads, like an array or a bare string, read as missing the
  // required key. The greet case shows that key names match case-sensitively.
  static const RejectionCase kCases[] = {
      {"stop_terminal", "{}",
       "invalid args `terminalId` for command `stop_terminal`: command stop_terminal missing "
       "required key terminalId"},
      {"write_terminal", R"({"terminalId":"1","data":5})",
       "invalid args `data` for command `write_terminal`: invalid type: integer `5`, expected a "
       "string"},
      {"write_terminal", R"({"terminalId":"1","data":null})",
       "invalid args `data` for command `write_terminal`: invalid type: null, expected a string"},
      {"write_terminal", R"({"terminalId":true,"data":"x"})",
       "invalid args `terminalId` for command `write_terminal`: invalid type: boolean `true`, "
       "expected a string"},
      {"write_terminal", R"({"terminalId":[1],"data":"x"})",
       "invalid args `terminalId` for command `write_terminal`: invalid type: sequence, expected "
       "a string"},
      {"write_terminal", R"({"terminalId":{"a":1},"data":"x"})",
       "invalid args `terminalId` for command `write_terminal`: invalid type: map, expected a "
       "string"},
      {"search_project", R"({"projectPath":"p","query":"q","caseSensitive":"x"})",
       "invalid args `caseSensitive` for command `search_project`: invalid type: string \"x\", "
       "expected a boolean"},
      {"resize_terminal", R"({"terminalId":"1","rows":24.5,"cols":80})",
       "invalid args `rows` for command `resize_terminal`: invalid type: floating point `24.5`, "
       "expected u16"},
      {"resize_terminal", R"({"terminalId":"1","rows":65536,"cols":80})",
       "invalid args `rows` for command `resize_terminal`: invalid value: integer `65536`, "
       "expected u16"},
      {"resize_terminal", R"({"terminalId":"1","rows":-1,"cols":80})",
       "invalid args `rows` for command `resize_terminal`: invalid value: integer `-1`, expected "
       "u16"},
      {"resize_terminal", R"({"terminalId":"1","rows":1.0,"cols":80})",
       "invalid args `rows` for command `resize_terminal`: invalid type: floating point `1.0`, "
       "expected u16"},
      {"resize_terminal", R"({"terminalId":"1","rows":24,"cols":1e3})",
       "invalid args `cols` for command `resize_terminal`: invalid type: floating point "
       "`1000.0`, expected u16"},
      {"git_commit", "{}",
       "invalid args `projectPath` for command `git_commit`: command git_commit missing "
       "required key projectPath"},
      {"git_commit", R"([1,2])",
       "invalid args `projectPath` for command `git_commit`: command git_commit missing "
       "required key projectPath"},
      {"git_status", R"("text")",
       "invalid args `projectPath` for command `git_status`: command git_status missing "
       "required key projectPath"},
      {"start_terminal", R"({"terminalId":"1","cwd":7,"rows":1,"cols":1})",
       "invalid args `cwd` for command `start_terminal`: invalid type: integer `7`, expected a "
       "string"},
      {"detect_project", "{}",
       "invalid args `path` for command `detect_project`: command detect_project missing "
       "required key path"},
      {"detect_run_targets", R"({"projectPath":null})",
       "invalid args `projectPath` for command `detect_run_targets`: invalid type: null, "
       "expected a string"},
      {"check_environment", R"({"projectType":false})",
       "invalid args `projectType` for command `check_environment`: invalid type: boolean "
       "`false`, expected a string"},
      {"greet", R"({"Name":"case matters"})",
       "invalid args `name` for command `greet`: command greet missing required key name"},
  };
  Dispatcher dispatcher;
  for (const auto& c : kCases) {
    // err dispatches the call and returns the error text, compared whole against the expected
    // reader text.
    EXPECT_EQ(dispatcher.err(c.command, Json::parse(c.payload)), c.error)
        << c.command << " " << c.payload;
  }
}

TEST(DispatchTest, AReadValueAtTheLimitPassesTheReader) {
  Dispatcher dispatcher;
  // 65535 is read; the command's own answer follows, whatever it is.
  core::Answer answer = dispatcher.call("resize_terminal",
                                        Json::parse(R"({"terminalId":"1","rows":65535,"cols":0})"));
  // 65535 is the largest u16, and cols 0 also passes the reader; only the absence of an
  // invalid-args text is checked, not the command's answer.
  EXPECT_EQ(answer.json_text.find("invalid args"), std::string::npos) << answer.json_text;
}

TEST(DispatchTest, OptionalAndAbsentArgumentsRunTheCommand) {
  Dispatcher dispatcher;
  // Empty object, null projectType, an array and null: none yields an invalid-args answer, so
  // check_environment runs with the argument absent.
  for (const char* payload : {"{}", R"({"projectType":null})", "[1]", "null"}) {
    core::Answer answer = dispatcher.call("check_environment", Json::parse(payload));
    EXPECT_EQ(answer.json_text.find("invalid args"), std::string::npos) << payload;
  }
}

TEST(DispatchTest, ABytesPayloadIsRejectedPerKey) {
  Dispatcher dispatcher;
  core::Answer answer;
  auto promise = std::make_shared<std::promise<core::Answer>>();
  // A raw bytes payload fails on the first key the command reads, with a text saying the call used
  // a bytes payload.
  CommandInvocation invocation{
      "stop_terminal", RawBytes{1, 2, 3}, dispatcher.app(),
      Responder([promise](core::Answer a) { promise->set_value(std::move(a)); })};
  // True means the command was found; its answer arrives through the Responder, so the test waits
  // on the promise.
  ASSERT_TRUE(dispatch_command(app::command_table(), invocation));
  answer = promise->get_future().get();
  EXPECT_EQ(Json::parse(answer.json_text),
            "invalid args `terminalId` for command `stop_terminal`: command stop_terminal "
            "expected a value for key terminalId but the IPC call used a bytes payload");
}

// A transport that takes string answers as themselves gets the text, UTF-8 made valid; any
// other gets the JSON text, the same string. Errors stay JSON for both.
TEST(DispatchTest, AStringAnswerReachesATextTransportAsItself) {
  Dispatcher dispatcher;
  for (const bool takes_text : {true, false}) {
    // The second name ends in a byte that is not valid UTF-8, expected back with the UTF-8
    // replacement character in its place.
    for (const std::string& name : {std::string("Ada \"the\"\nfirst"), std::string("B\xFF")}) {
      struct Got {
        std::optional<Answer> answer;
        std::optional<std::string> text;
      };
      auto promise = std::make_shared<std::promise<Got>>();
      // Left empty when takes_text is false, so the Responder answers through the JSON callback
      // instead.
      Responder::DeliverText deliver_text;
      if (takes_text) {
        deliver_text = [promise](std::string text) { promise->set_value(Got{{}, text}); };
      }
      CommandInvocation invocation{"greet", Json::object({{"name", name}}), dispatcher.app(),
                                   Responder(
                                       [promise](Answer a) {
                                         promise->set_value(Got{std::move(a), {}});
                                       },
                                       {}, deliver_text)};
      ASSERT_TRUE(dispatch_command(app::command_table(), invocation));
      const Got got = promise->get_future().get();
      const std::string shown = name.back() == '\xFF' ? "B\xEF\xBF\xBD" : name;
      if (takes_text) {
        ASSERT_TRUE(got.text.has_value()) << name;
        // find, not equality: greet answers a sentence that contains the name, and the text must
        // be valid UTF-8.
        EXPECT_NE(got.text->find(shown), std::string::npos) << *got.text;
        EXPECT_TRUE(is_valid_utf8(*got.text)) << *got.text;
      } else {
        ASSERT_TRUE(got.answer.has_value() && got.answer->ok) << name;
        // The JSON answer is parsed back to a string before searching it for the name.
        EXPECT_NE(Json::parse(got.answer->json_text).get<std::string>().find(shown),
                  std::string::npos)
            << got.answer->json_text;
      }
    }
  }
  // A failure is an answer of its own, also for a transport that takes texts.
  auto promise = std::make_shared<std::promise<Answer>>();
  // With no name argument greet fails, and that failure must come through the answer callback,
  // never the text one.
  CommandInvocation invocation{
      "greet", Json::object(), dispatcher.app(),
      Responder([promise](Answer a) { promise->set_value(std::move(a)); }, {},
                [](std::string) { ADD_FAILURE() << "a failure went as a text"; })};
  ASSERT_TRUE(dispatch_command(app::command_table(), invocation));
  EXPECT_FALSE(promise->get_future().get().ok);
}

TEST(DispatchTest, TaskCommandsReturnBeforeTheyAnswer) {
  Dispatcher dispatcher;
  auto promise = std::make_shared<std::promise<core::Answer>>();
  auto future = promise->get_future();
  CommandInvocation invocation{
      "detect_project", Json::object(), dispatcher.app(),
      Responder([promise](core::Answer a) { promise->set_value(std::move(a)); })};
  // detect_project is a task command, so dispatch returns first and future.get waits for the
  // answer.
  ASSERT_TRUE(dispatch_command(app::command_table(), invocation));
  core::Answer answer = future.get();
  EXPECT_FALSE(answer.ok);
  // Even a task's argument error arrives through the Responder, with the same reader text as any
  // other command.
  EXPECT_EQ(Json::parse(answer.json_text),
            "invalid args `path` for command `detect_project`: command detect_project missing "
            "required key path");
}

}  // namespace
}  // namespace halbor::core
