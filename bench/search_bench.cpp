// Project search through the real dispatch against ripgrep, grep and git grep on the same
// generated project (Dart-like files, no skipped folders, no hidden files, so every tool sees
// the same files), for a literal, a case-insensitive whole word and a regular expression.
// Each timing is the median of several runs on a warm page cache; a ratio is the peer's time
// divided by ours, so above 1 means the workbench is faster.
//
//   bench-search [FILES] [RUNS]   (defaults 4000 files, about 40 MB, and 7 runs)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "app/command_table.h"
#include "core/dispatch.h"
#include "core/json.h"
#include "platform/path_lookup.h"
#include "platform/process.h"

namespace {

using namespace halbor;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

class NoEvents final : public core::EventSink {
 public:
  void emit(std::string_view, const core::Json&) override {}
};

// Deterministic Dart-like source: a fixed seed, lines drawn from templates.
std::string dart_file(std::mt19937& random, std::size_t index, std::size_t bytes) {
  static const char* const kNames[] = {"user",   "order", "cart",    "profile", "session",
                                       "widget", "theme", "payment", "search",  "feed"};
  const auto name = [&] { return kNames[random() % std::size(kNames)]; };
  const auto type = [&] {
    std::string text = name();
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + std::to_string(random() % 50);
  };
  std::string out = fmt::format("// Generated file {}.\nimport 'package:app/{}/{}.dart';\n\n",
                                index, name(), name());
  while (out.size() < bytes) {
    switch (random() % 12) {
      case 0:
        out += fmt::format("class {} extends StatelessWidget {{\n", type());
        break;
      case 1:
        out += fmt::format("  final {} _{} = {}();\n", type(), name(), type());
        break;
      case 2:
        out += fmt::format("  const {} {}Value = {};\n", type(), name(), random() % 1000);
        break;
      case 3:
        out += "  @override\n  Widget build(BuildContext context) {\n";
        break;
      case 4:
        out += fmt::format("    return Container(child: Text('{} {}'));\n", name(), random());
        break;
      case 5:
        out += fmt::format("  final StreamController<{}> _{}Controller = StreamController();\n",
                           type(), name());
        break;
      case 6:
        out += fmt::format("  // TODO({}): handle the {} widget state\n", name(), name());
        break;
      case 7:
        out += fmt::format("  Future<void> load{}() async {{ await _{}.fetch({}); }}\n", type(),
                           name(), random() % 100);
        break;
      case 8:
        out += "  }\n}\n\n";
        break;
      case 9:
        out += fmt::format("    if ({} > {}) {{ setState(() => _{} = null); }}\n", name(),
                           random() % 10, name());
        break;
      case 10:
        out += fmt::format("    final items = <{}>[];  // {} items\n", type(), name());
        break;
      default:
        out += fmt::format("    debugPrint('Widget {} finished in ${{{}}} ms');\n", name(), name());
        break;
    }
  }
  return out;
}

void generate_project(const fs::path& root, std::size_t files) {
  std::mt19937 random(20261216);
  for (std::size_t i = 0; i < files; ++i) {
    const fs::path folder = root / "lib" / fmt::format("feature_{}", i % 40) /
                            (i % 3 == 0 ? "widgets" : "src") / fmt::format("part_{}", i % 7);
    fs::create_directories(folder);
    std::ofstream(folder / fmt::format("file_{}.dart", i), std::ios::binary)
        << dart_file(random, i, 6000 + random() % 8000);
  }
}

struct Query {
  const char* what;
  std::string text;
  bool case_sensitive;
  bool whole_word;
  bool regex;
  std::vector<std::string> rg, grep, git_grep;  // each peer's options before the pattern
};

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// One timed run: milliseconds, and the matching lines it reported (-1 when it failed).
struct Run {
  double milliseconds;
  long lines;
};

double since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the workbench's search once through the dispatch, answer text included.
Run search_once(const core::AppHandle& app, const fs::path& root, const Query& query) {
  core::Json payload = {{"projectPath", root.string()},
                        {"query", query.text},
                        {"caseSensitive", query.case_sensitive},
                        {"wholeWord", query.whole_word},
                        {"regex", query.regex},
                        {"filesToInclude", ""},
                        {"filesToExclude", ""}};
  auto promise = std::make_shared<std::promise<core::Answer>>();
  auto future = promise->get_future();
  core::CommandInvocation call{
      "search_project", std::move(payload), app,
      core::Responder([promise](core::Answer a) { promise->set_value(std::move(a)); })};
  const auto start = Clock::now();
  if (!core::dispatch_command(app::command_table(), call)) return {0, -1};
  const core::Answer answer = future.get();
  const double milliseconds = since(start);
  if (!answer.ok) {
    std::fprintf(stderr, "search failed: %s\n", answer.json_text.c_str());
    return {milliseconds, -1};
  }
  // Matching lines, counted without parsing: one "line_number" member each.
  long lines = 0;
  for (std::size_t at = 0;
       (at = answer.json_text.find("\"line_number\":", at)) != std::string::npos; ++at) {
    ++lines;
  }
  return {milliseconds, lines};
}

// Runs a peer once, its output read through a pipe; lines are its output lines.
Run peer_once(const platform::SpawnOptions& options) {
  const auto start = Clock::now();
  auto run = platform::run_captured(options);
  const double milliseconds = since(start);
  if (!run || run->status.signal != 0 || run->status.code > 1) return {milliseconds, -1};
  return {milliseconds,
          static_cast<long>(std::count(run->stdout_bytes.begin(), run->stdout_bytes.end(), '\n'))};
}

// The median time of `runs` runs after one to warm up, and the lines of the last.
template <class Once>
Run timed(int runs, Once once) {
  Run last = once();
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    last = once();
    times.push_back(last.milliseconds);
  }
  return {median(times), last.lines};
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  const fs::path base =
      fs::temp_directory_path() / fmt::format("halbor-bench-search-{}", ::getpid());
  const fs::path root = base / "project";
  const fs::path git_dir = base / "index.git";
  generate_project(root, files);
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) bytes += entry.file_size();
  }

  // git grep needs the files in an index; the repository lives beside the tree, not in it.
  const auto git = [&](std::vector<std::string> args) {
    platform::SpawnOptions options;
    options.program = "git";
    options.args = {"--git-dir=" + git_dir.string(), "--work-tree=" + root.string()};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.cwd = root;
    return options;
  };
  const bool have_git = !platform::find_all_on_path("git").empty() &&
                        peer_once(git({"init", "-q"})).lines >= 0 &&
                        peer_once(git({"add", "-A"})).lines >= 0;
  const bool have_rg = !platform::find_all_on_path("rg").empty();

  const Query queries[] = {
      {"literal", "StreamController", true, false, false, {"-F"}, {"-F"}, {"-F"}},
      {"case-insensitive word",
       "widget",
       false,
       true,
       false,
       {"-i", "-w", "-F"},
       {"-i", "-w", "-F"},
       {"-i", "-w", "-F"}},
      {"regular expression",
       "(final|const) [A-Z][a-z]+[0-9]+ _?[a-z]+",
       true,
       false,
       true,
       {},
       {"-E"},
       {"-E"}},
  };

  auto states = app::make_managed_states();
  const core::AppHandle app{std::make_shared<NoEvents>(), states.get()};
  std::printf("project: %zu files, %.1f MB; median of %d runs; ratio = peer time / halbor time\n",
              files, static_cast<double>(bytes) / 1e6, runs);
  for (const Query& query : queries) {
    const auto [ours, our_lines] = timed(runs, [&] { return search_once(app, root, query); });
    std::printf("\n%s \"%s\": halbor %.1f ms, %ld lines\n", query.what, query.text.c_str(), ours,
                our_lines);
    const auto report = [&](const char* name, const platform::SpawnOptions& options) {
      const auto [theirs, lines] = timed(runs, [&] { return peer_once(options); });
      if (lines < 0) {
        std::printf("  %-9s failed to run\n", name);
        return;
      }
      std::printf("  %-9s %8.1f ms, %ld lines, ratio %.2f\n", name, theirs, lines, theirs / ours);
    };
    if (have_rg) {
      platform::SpawnOptions rg;
      rg.program = "rg";
      rg.args = {"-n", "--no-heading", "--color=never"};
      rg.args.insert(rg.args.end(), query.rg.begin(), query.rg.end());
      rg.args.insert(rg.args.end(), {"-e", query.text, root.string()});
      report("rg -n", rg);
    } else {
      std::printf("  rg        not installed\n");
    }
    platform::SpawnOptions grep;
    grep.program = "grep";
    grep.args = {"-rn"};
    grep.args.insert(grep.args.end(), query.grep.begin(), query.grep.end());
    grep.args.insert(grep.args.end(), {"-e", query.text, root.string()});
    report("grep -rn", grep);
    if (have_git) {
      std::vector<std::string> args = {"grep", "-n"};
      args.insert(args.end(), query.git_grep.begin(), query.git_grep.end());
      args.insert(args.end(), {"-e", query.text});
      report("git grep", git(args));
    }
  }
  std::error_code ignored;
  fs::remove_all(base, ignored);
  return 0;
}
