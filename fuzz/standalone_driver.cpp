// Drives a libFuzzer-style target where libFuzzer itself is not available for this
// compiler: replays the seed corpus, then feeds random mutations of it for a while.
//   halbor-fuzz-dispatch [-max_total_time=SECONDS] [-seed=N] CORPUS_DIR...

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// The target's entry point, with C linkage. Its return value is never looked at.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

// A failure shows only as a crash or abort of this process. Reaching the final printf therefore
// means no input brought one about.
void run(const Bytes& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

// Takes its input by value, so the corpus entry is left untouched. It applies 1 to 4 random edits,
// then caps the result at 4096 bytes. corpus must be non-empty, because case 3 indexes it with
// rng() % corpus.size(); main guarantees this.
Bytes mutate(Bytes input, const std::vector<Bytes>& corpus, std::mt19937_64& rng) {
  // Fragments that case 2 splices in verbatim, quotes included. The vector is static, so it is
  // built once for all calls.
  static const std::vector<std::string_view> kTokens = {"null",
                                                        "true",
                                                        "false",
                                                        "-1",
                                                        "65535",
                                                        "65536",
                                                        "24.5",
                                                        "1e3",
                                                        "\"\"",
                                                        "[]",
                                                        "{}",
                                                        "\"projectPath\"",
                                                        "\"terminalId\"",
                                                        "\"rows\"",
                                                        "\"cols\"",
                                                        "\"data\"",
                                                        "{\"",
                                                        "\":",
                                                        ",",
                                                        "\xff",
                                                        "\xc3\x28",
                                                        "greet",
                                                        "detect_project",
                                                        "stop_terminal",
                                                        "resize_terminal"};
  // rng() % 4 is 0 to 3, so there are 1 to 4 edits.
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    // Six kinds of edit; default stands for 5, which appends a run of one byte.
    switch (rng() % 6) {
      case 0:
        // Overwrites one random position with the low byte of a random number. The empty check
        // avoids a modulo by zero.
        if (!input.empty()) input[rng() % input.size()] = static_cast<std::uint8_t>(rng());
        break;
      case 1:
        // Deletes one byte at a random position, under the same guard against a modulo by zero.
        if (!input.empty()) input.erase(input.begin() + static_cast<long>(rng() % input.size()));
        break;
      case 2: {
        const auto& token = kTokens[rng() % kTokens.size()];
        // The position ranges from 0 to size inclusive, so a token can also be appended at the
        // end.
        const auto at = input.empty() ? 0 : rng() % (input.size() + 1);
        input.insert(input.begin() + static_cast<long>(at), token.begin(), token.end());
        break;
      }
      case 3: {
        // Splices in the tail of a random seed, which may be the input's own source. For a 10-byte
        // seed with from 7, the last 3 bytes are inserted.
        const Bytes& other = corpus[rng() % corpus.size()];
        if (!other.empty()) {
          const auto from = rng() % other.size();
          const auto at = input.empty() ? 0 : rng() % (input.size() + 1);
          input.insert(input.begin() + static_cast<long>(at),
                       other.begin() + static_cast<long>(from), other.end());
        }
        break;
      }
      case 4:
        // Truncates to a random shorter length. Size 5 gives 0 to 4; inputs of 0 or 1 bytes are
        // left alone.
        if (input.size() > 1) input.resize(rng() % input.size());
        break;
      default:
        // Appends 1 to 64 copies of a single random byte.
        input.insert(input.end(), 1 + rng() % 64, static_cast<std::uint8_t>(rng()));
        break;
    }
  }
  // The cap applies only after all the steps, so the input can be longer than this in between.
  if (input.size() > 4096) input.resize(4096);
  return input;
}

}  // namespace

// Arguments may come in any order. Anything that is neither an option nor a directory is skipped
// without a message. The default run lasts 5 seconds, and the seed comes from random_device unless
// -seed is given.
int main(int argc, char** argv) {
  double seconds = 5;
  std::uint64_t seed = std::random_device{}();
  std::vector<Bytes> corpus;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg.starts_with("-max_total_time=")) {
      // Parses the text after the 16-character prefix. A value atof cannot read gives 0, and then
      // the timed loop ends at once.
      seconds = std::atof(argv[i] + 16);
    } else if (arg.starts_with("-seed=")) {
      // Parses in base 10 after the 6-character prefix. Unreadable text gives seed 0.
      seed = std::strtoull(argv[i] + 6, nullptr, 10);
    } else if (std::filesystem::is_directory(arg)) {
      // Not recursive: only the entries directly inside each directory are read.
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        std::ifstream file(entry.path(), std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      }
    }
  }
  // With no seeds, one empty input becomes the corpus. Every rng() % corpus.size() then has a
  // non-zero divisor, and mutations grow from nothing.
  if (corpus.empty()) corpus.emplace_back();
  // Each seed runs once unmutated before the timed phase begins.
  for (const auto& input : corpus) run(input);

  std::mt19937_64 rng(seed);
  // The duration is seconds times 1000 in milliseconds, with the fraction dropped: 2.5 gives 2500
  // ms.
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  long runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    // The base is always an original seed. Mutants are never added to the corpus.
    run(mutate(corpus[rng() % corpus.size()], corpus, rng));
    ++runs;
  }
  // The seed is printed so that -seed can replay the same sequence of mutations. How many runs fit
  // in the time can still differ.
  std::printf("fuzz: %ld runs on %zu seeds, seed %llu, no failure\n", runs, corpus.size(),
              static_cast<unsigned long long>(seed));
  return 0;
}
