// Parsing a JSON object with many keys (a generated package.json's dependency map) into the
// ordered value that answers use, against the library's map-based value (no member order) and
// Python's json module on the same text, in the same run.
//
//   bench-json_parse [KEYS] [ROUNDS]   (default 200000 keys, 5 rounds; prints the medians)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string package_json(int keys) {
  std::string text = R"({"name":"bench-app","version":"1.0.0","dependencies":{)";
  for (int i = 0; i < keys; ++i) {
    if (i > 0) text += ',';
    text += "\"@scope/package-" + std::to_string(i) + "\":\"^" + std::to_string(i % 17) + ".2.3\"";
  }
  text += "}}";
  return text;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class Body>
double seconds(Body body) {
  const auto start = Clock::now();
  body();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Python's own timing of json.loads on the file, in seconds per round (median), or a negative
// value when there is no python3.
double python_seconds(const fs::path& file, int rounds) {
  const std::string command =
      "python3 -c 'import json,sys,time\n"
      "t=open(sys.argv[1]).read()\nr=[]\n"
      "for _ in range(int(sys.argv[2])):\n"
      "  s=time.perf_counter(); json.loads(t); r.append(time.perf_counter()-s)\n"
      "print(sorted(r)[len(r)//2])' '" +
      file.string() + "' " + std::to_string(rounds) + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  double value = -1;
  if (std::fscanf(pipe, "%lf", &value) != 1) value = -1;
  ::pclose(pipe);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200'000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string text = package_json(keys);

  std::vector<double> ours;
  std::vector<double> unordered;
  for (int round = 0; round < rounds; ++round) {
    ours.push_back(seconds([&] {
      auto parsed = halbor::core::parse_json(text);
      if (!parsed || parsed->at("dependencies").size() != static_cast<std::size_t>(keys)) {
        std::fputs("parse_json gave a wrong value\n", stderr);
        std::exit(1);
      }
    }));
    unordered.push_back(seconds([&] {
      if (nlohmann::json::parse(text).at("dependencies").size() != static_cast<std::size_t>(keys)) {
        std::exit(1);
      }
    }));
  }

  const fs::path file =
      fs::temp_directory_path() / ("halbor-bench-json-" + std::to_string(::getpid()));
  std::ofstream(file, std::ios::binary) << text;
  const double python = python_seconds(file, rounds);
  fs::remove(file);

  const double our_median = median(ours);
  const double unordered_median = median(unordered);
  std::printf("%d keys (%.1f MiB), %d rounds, medians\n", keys, text.size() / 1048576.0, rounds);
  std::printf("parse_json (ordered):        %.1f ms\n", our_median * 1e3);
  std::printf("nlohmann::json (map):        %.1f ms\n", unordered_median * 1e3);
  std::printf("ratio (ordered / map):       %.2f\n", our_median / unordered_median);
  if (python > 0) {
    std::printf("python3 json.loads:          %.1f ms\n", python * 1e3);
    std::printf("ratio (ordered / python):    %.2f\n", our_median / python);
  } else {
    std::puts("python3 json.loads:          not available");
  }
  return 0;
}
