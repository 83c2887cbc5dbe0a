/*
 * Exercises search_project through the test dispatcher, and also the streaming entry points
 * prepare_project_search and run_prepared_search. It checks each answer record's file, line
 * number, trimmed line text and per-line match count. Hit and hits_of cut records down to line,
 * text and count, so tables of expected hits compare directly. The cases cover argument checks and
 * their order; literal, caseless, whole-word and expression queries; Unicode word rules; line
 * splitting and byte-order marks; file order over many files; match limits; and very large inputs.
 * stream_search drains an AnswerStream as it fills, to show records leave before the search ends.
 */
#include "workspace/project_search.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/path_text.h"
#include "support/fake_tools.h"
#include "support/file_failures.h"
#include "support/system_forms.h"
#include "support/system_gaps.h"
#include "support/temp_project.h"
#include "workspace/search_payload.h"

namespace halbor::workspace {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::answered_files;
using testing::Dispatcher;
using testing::search_payload;
using testing::SearchOptions;
using testing::TempDir;

// line_number, line_text, match_count of each match.
struct Hit {
  std::uint64_t line;
  std::string text;
  std::uint64_t count;
  // Defaulted equality lets a vector of hits be compared with EXPECT_EQ.
  bool operator==(const Hit&) const = default;
};

// Gives gtest a readable form for a Hit when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Hit& hit) {
  return out << "{" << hit.line << ", \"" << hit.text << "\", " << hit.count << "}";
}

// Drops file_path and relative_path, keeping only the three fields a test compares.
std::vector<Hit> hits_of(const Json& matches) {
  std::vector<Hit> hits;
  for (const Json& match : matches) {
    hits.push_back(Hit{match.at("line_number").get<std::uint64_t>(),
                       match.at("line_text").get<std::string>(),
                       match.at("match_count").get<std::uint64_t>()});
  }
  return hits;
}

TEST(SearchProjectTest, AnswersOneRecordPerMatchingLine) {
  TempDir dir;
  dir.write("lib/main.dart", "import 'x';\n\n  return a + a;\t\nvoid a() {}\n");
  Dispatcher dispatcher;
  const Json answer = dispatcher.ok("search_project", search_payload(dir.str(), "a"));
  const std::string file = platform::path_string(testing::verbatim(dir.path() / "lib/main.dart"));
  const std::string relative = testing::relative_form("lib/main.dart");
  EXPECT_EQ(answer.dump(), Json::array({
                                           {{"file_path", file},
                                            {"relative_path", relative},
                                            {"line_number", 3},
                                            {"line_text", "return a + a;"},
                                            {"match_count", 2}},
                                           {{"file_path", file},
                                            {"relative_path", relative},
                                            {"line_number", 4},
                                            {"line_text", "void a() {}"},
                                            {"match_count", 1}},
                                       })
                               .dump());
}

TEST(SearchProjectTest, ProjectPathQueryAndPatternChecksInOrder) {
  TempDir dir;
  dir.write("a.txt", "x\n");
  dir.mkdir("shut");
  Dispatcher dispatcher;
  // With a missing project path, even an empty query is an error, so the path is checked first.
  EXPECT_EQ(dispatcher.err("search_project", search_payload(dir.str() + "/missing", "")),
            "Project path is not a directory.");
  EXPECT_EQ(dispatcher.err("search_project", search_payload(dir.str() + "/a.txt", "x")),
            "Project path is not a directory.");
  HALBOR_SKIP_WITHOUT(unreadable);
  // Mode 0 makes the subdirectory unreadable, so any search that walks the tree must fail on it.
  ASSERT_TRUE(testing::set_mode(dir.path() / "shut", 0));
  testing::run_as_ordinary_user([&] {
    Dispatcher user;
    // Neither an empty query nor a broken pattern gets as far as the walk.
    EXPECT_EQ(user.ok("search_project", search_payload(dir.str(), "")), Json::array());
    EXPECT_EQ(
        user.err("search_project", search_payload(dir.str(), "(", SearchOptions().expression())),
        "Invalid search expression: missing closing parenthesis at offset 1");
    // A valid query reaches the walk and fails on the unreadable subdirectory.
    EXPECT_EQ(user.err("search_project", search_payload(dir.str(), "x")),
              "Failed to read project directory: Permission denied (os error 13)");
  });
  ASSERT_TRUE(testing::set_mode(dir.path() / "shut", 0755));
  // Without the expression option, "(" is a literal, which a.txt does not contain.
  EXPECT_EQ(dispatcher.ok("search_project", search_payload(dir.str(), "(")).size(), 0u);
}

TEST(SearchProjectTest, QueriesAndOptions) {
  TempDir dir;
  dir.write("code.dart",
            "int max = maximum(max_value);\n"  // 1
            "var m = a.max(b) + a-x - -x;\n"   // 2
            "import foo.bar;\n"                // 3
            "fooXbar\n"                        // 4
            "\n"                               // 5
            "class Widget {}\n"                // 6
            "a ab b\n"                         // 7
            "\xC3\x84RGER gro\xC3\x9F"
            "artig gro\xC3\x9F\n"  // 8
            "   \n"                // 9
            "ends;\n");            // 10
  struct Case {
    std::string query;
    SearchOptions options;
    std::vector<Hit> hits;
  };
  const Case cases[] = {
      {" ",
       {},
       {{1, "int max = maximum(max_value);", 3},
        {2, "var m = a.max(b) + a-x - -x;", 7},
        {3, "import foo.bar;", 1},
        {6, "class Widget {}", 2},
        {7, "a ab b", 2},
        {8,
         "\xC3\x84RGER gro\xC3\x9F"
         "artig gro\xC3\x9F",
         2},
        {9, "", 3}}},
      {"foo.bar", {}, {{3, "import foo.bar;", 1}}},
      {"foo.bar", SearchOptions().expression(), {{3, "import foo.bar;", 1}, {4, "fooXbar", 1}}},
      {"widget", {}, {}},
      {"widget", SearchOptions().caseless(), {{6, "class Widget {}", 1}}},
      {"max",
       SearchOptions().words(),
       {{1, "int max = maximum(max_value);", 1}, {2, "var m = a.max(b) + a-x - -x;", 1}}},
      {"-x", SearchOptions().words(), {{2, "var m = a.max(b) + a-x - -x;", 1}}},
      {"a|b",
       SearchOptions().expression().words(),
       {{2, "var m = a.max(b) + a-x - -x;", 3}, {7, "a ab b", 2}}},
      {"^import", SearchOptions().expression(), {{3, "import foo.bar;", 1}}},
      {";$",
       SearchOptions().expression(),
       {{1, "int max = maximum(max_value);", 1},
        {2, "var m = a.max(b) + a-x - -x;", 1},
        {3, "import foo.bar;", 1},
        {10, "ends;", 1}}},
      {"\xC3\xA4rger",
       SearchOptions().caseless(),
       {{8,
         "\xC3\x84RGER gro\xC3\x9F"
         "artig gro\xC3\x9F",
         1}}},
      {"gro\xC3\x9F",
       SearchOptions().words(),
       {{8,
         "\xC3\x84RGER gro\xC3\x9F"
         "artig gro\xC3\x9F",
         1}}},
      {"\\s+$", SearchOptions().expression(), {{9, "", 1}}},
      {"ab\nb", {}, {}},
  };
  Dispatcher dispatcher;
  for (const Case& c : cases) {
    // The failure message names the options, so a failing row can be found among the cases.
    EXPECT_EQ(
        hits_of(dispatcher.ok("search_project", search_payload(dir.str(), c.query, c.options))),
        c.hits)
        << "query \"" << c.query << "\" regex " << c.options.regex << " words "
        << c.options.whole_word << " case " << c.options.case_sensitive;
  }
}

// A word is made of Unicode's word characters, combining marks included: the vowel signs and
// viramas of Devanagari, an accent written as its own code point after the letter.
TEST(SearchProjectTest, WholeWordsAndWordClassesKeepCombiningMarks) {
  TempDir dir;
  dir.write("lib/l10n/app_hi.arb",
            "{\n"
            "  \"@@locale\": \"hi\",\n"
            "  \"settingsTitle\": \"सेटिंग्स\",\n"  // 3
            "  \"@settingsTitle\": {\n"
            "    \"description\": \"Title of the settings page\"\n"
            "  },\n"
            "  \"openSetting\": \"सेटिंग खोलें\",\n"      // 7
            "  \"allSettings\": \"सभी सेटिंग्स\",\n"     // 8
            "  \"settingSaved\": \"सेटिंग सहेजी गई\"\n"  // 9
            "}\n");
  // "abc" and "abć" with the accent as U+0301 after the c, as macOS writes file names.
  dir.write("lib/names.dart", "const plain = 'abc';\nconst accented = 'abc\u0301';\n");
  struct Case {
    std::string query;
    SearchOptions options;
    std::vector<std::string> lines;  // line_text of each hit
  };
  const Case cases[] = {
      {"सेटिंग",
       SearchOptions().words(),
       {"\"openSetting\": \"सेटिंग खोलें\",", "\"settingSaved\": \"सेटिंग सहेजी गई\""}},
      {"सेटिंग",
       {},
       {"\"settingsTitle\": \"सेटिंग्स\",", "\"openSetting\": \"सेटिंग खोलें\",",
        "\"allSettings\": \"सभी सेटिंग्स\",", "\"settingSaved\": \"सेटिंग सहेजी गई\""}},
      {"\\bसेटिंग्स\\b",
       SearchOptions().expression(),
       {"\"settingsTitle\": \"सेटिंग्स\",", "\"allSettings\": \"सभी सेटिंग्स\","}},
      {": \"\\w+\"",
       SearchOptions().expression(),
       {"\"@@locale\": \"hi\",", "\"settingsTitle\": \"सेटिंग्स\","}},
      {"abc", SearchOptions().words(), {"const plain = 'abc';"}},
      {"'\\w+'",
       SearchOptions().expression(),
       {"const plain = 'abc';", "const accented = 'abc\u0301';"}},
      {"abc\\W", SearchOptions().expression(), {"const plain = 'abc';"}},
  };
  Dispatcher dispatcher;
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    for (const Json& match :
         dispatcher.ok("search_project", search_payload(dir.str(), c.query, c.options))) {
      lines.push_back(match.at("line_text").get<std::string>());
    }
    EXPECT_EQ(lines, c.lines) << "query \"" << c.query << "\"";
  }
}

// A case-sensitive literal is found by skipping to its rarest byte, and lines are numbered by
// counting line feeds eight bytes at a time: matches at either end of the text, a rare byte
// that is common in the text (the plain search takes over), occurrences that overlap, lines of
// every length.
TEST(SearchProjectTest, LiteralsAreFoundWhereverTheyLie) {
  std::string decoys;
  // "Z " repeated makes the rare byte of "Zq" common, which exercises the fallback search.
  for (int i = 0; i < 100; ++i) decoys += "Z ";
  std::string numbered;
  std::vector<Hit> numbered_hits;
  for (int line = 1; line <= 60; ++line) {
    std::string text(static_cast<std::size_t>(line % 17), '.');
    if (line % 3 == 0) {
      text += "hit";
      numbered_hits.push_back({static_cast<std::uint64_t>(line), text, 1});
    }
    numbered += text + "\n";
  }
  struct Case {
    const char* name;
    std::string text;
    std::string query;
    std::vector<Hit> hits;
  };
  const Case cases[] = {
      {"at both ends, no final line feed",
       "abcD x\nno\nx abcD",
       "abcD",
       {{1, "abcD x", 1}, {3, "x abcD", 1}}},
      {"rare byte last, after a near miss", "abcabcD\n", "abcD", {{1, "abcabcD", 1}}},
      {"rare byte common in the text",
       decoys + "Zq\n" + decoys + "\nZq Zq",
       "Zq",
       {{1, decoys + "Zq", 1}, {3, "Zq Zq", 2}}},
      {"overlapping occurrences", "aaaaa\n", "aa", {{1, "aaaaa", 2}}},
      {"longer than the text", "ab", "abc", {}},
      {"lines of every length", numbered, "hit", numbered_hits},
  };
  Dispatcher dispatcher;
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("a.txt", c.text);
    EXPECT_EQ(hits_of(dispatcher.ok("search_project", search_payload(dir.str(), c.query))), c.hits)
        << c.name;
  }
}

TEST(SearchProjectTest, EmptyMatchesCountAsTheEngineYieldsThem) {
  TempDir dir;
  dir.write("a.txt", "abc\n\nxx\n");
  Dispatcher dispatcher;
  // "abc" counts 4, the empty matches before each letter and after the last; the empty line counts
  // its one empty match.
  EXPECT_EQ(hits_of(dispatcher.ok("search_project",
                                  search_payload(dir.str(), "x*", SearchOptions().expression()))),
            // "xx" has one: the empty match at its end touches the match before it.
            (std::vector<Hit>{{1, "abc", 4}, {2, "", 1}, {3, "xx", 1}}));
}

TEST(SearchProjectTest, LineSplitting) {
  TempDir dir;
  dir.write("lf.txt", "one\ntwo a\n\nthree a");
  dir.write("crlf.txt", "one\r\ntwo a\r\n\r\nthree a");
  dir.write("bare-cr.txt", "x a\ry a\n");
  dir.write("bom.txt", "\xEF\xBB\xBFimport a;\nimport b;\n");
  Dispatcher dispatcher;
  // The include filter limits each search to the single named file.
  const auto search = [&](const std::string& file, const std::string& query, bool regex) {
    return hits_of(dispatcher.ok("search_project",
                                 search_payload(dir.str(), query,
                                                regex ? SearchOptions().expression().including(file)
                                                      : SearchOptions().including(file))));
  };
  const std::vector<Hit> expected = {{2, "two a", 1}, {4, "three a", 1}};
  EXPECT_EQ(search("lf.txt", "a", false), expected);
  EXPECT_EQ(search("crlf.txt", "a", false), expected);
  // In CRLF text, "a$" matches before the \r, and the carriage return is not in the line text.
  EXPECT_EQ(search("crlf.txt", "a$", true), expected);
  EXPECT_EQ(search("bare-cr.txt", "a", false), (std::vector<Hit>{{1, "x a\ry a", 2}}));
  EXPECT_EQ(search("bom.txt", "^import", true), (std::vector<Hit>{{2, "import b;", 1}}));
  EXPECT_EQ(search("bom.txt", "a;", false), (std::vector<Hit>{{1, "\xEF\xBB\xBFimport a;", 1}}));
}

// Every pattern answers what it answers when each line is searched alone: the empty atomic
// group changes no match but keeps the search from looking at the whole text first.
TEST(SearchProjectTest, WholeTextSearchAgreesWithLineByLineSearch) {
  TempDir dir;
  dir.write("a.dart",
            "\xEF\xBB\xBFimport 'a.dart';\n"
            "class A extends B {\r\n"
            "  final x = 1; // x\n"
            "\n"
            "  void f() { return; }\r\n"
            "}\r\n"
            "tail without end x");
  dir.write("b.txt", "x\ny\n\n\n  z  \nxyz;\r\n;\n");
  dir.write("c.txt", "end;\nx$y x\n\n;\n  x;  \n");
  const char* patterns[] = {"x",         "^",           "$",      "x*",       "^$",
                            "\\s",       "\\s+",        "[^a]",   ";\\s*$",   "\\bx\\b",
                            "(?<=\\n)x", "\\w+(?=\\s)", "^\\s*}", "(x|y)\\1", "a.*",
                            "(?s).+",    "\\n",         "\\r",    "\\B",      "(?m)^\\w",
                            "(?i)CLASS", "(?:^|;)\\s",  "\\R",    "[\\s\\S]", "\\Ay"};
  Dispatcher dispatcher;
  for (const char* pattern : patterns) {
    for (bool words : {false, true}) {
      SearchOptions options;
      options.expression();
      if (words) options.words();
      const Json whole =
          dispatcher.ok("search_project", search_payload(dir.str(), pattern, options));
      const Json lines = dispatcher.ok(
          "search_project", search_payload(dir.str(), fmt::format("(?:{})(?>)", pattern), options));
      EXPECT_EQ(whole, lines) << pattern << (words ? " as words" : "");
    }
  }
}

TEST(SearchProjectTest, FilesInCandidateOrderAndSkippedContent) {
  TempDir dir;
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    const std::string name = fmt::format("d{}/f{}.txt", i % 7, i);
    dir.write(name, fmt::format("first hit\nno\nsecond hit {}\n", i));
  }
  dir.write("zero.txt", std::string("hit\0", 4));
  // The expected order is the directory iterator's order of top-level folders, then of their
  // files. zero.txt is a top-level file and not a folder, so it is skipped here, and the answer
  // must list no record for it either.
  for (const auto& folder : fs::directory_iterator(dir.path())) {
    if (!folder.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(folder.path())) {
      expected.push_back(
          testing::relative_form(file.path().lexically_relative(dir.path()).string()));
    }
  }
  Dispatcher dispatcher;
  const Json answer = dispatcher.ok("search_project", search_payload(dir.str(), "hit"));
  EXPECT_EQ(answered_files(answer), expected);
  ASSERT_EQ(answer.size(), 600u);
  for (std::size_t i = 0; i < answer.size(); ++i) {
    EXPECT_EQ(answer[i].at("line_number"), i % 2 == 0 ? 1 : 3) << i;
  }
}

// Parts of every size, from a few records to more than a worker's first blocks hold, with
// escapes in them: each stays whole and in its place.
TEST(SearchProjectTest, LargeAndSmallPartsKeepTheirOrder) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> expected;  // relative path, line text
  for (int i = 0; i < 60; ++i) {
    std::string text;
    // Every third file has 1500 lines; the rest have (i*37)%40+1, so file 1 has 38 and file 2 has
    // 35. Each line has quotes, a tab and a backslash that must be escaped in the answer.
    const int lines = i % 3 == 0 ? 1500 : (i * 37) % 40 + 1;
    for (int k = 0; k < lines; ++k) text += fmt::format("hit {} \"{}\"\t\\ end\n", i, k);
    dir.write(fmt::format("f{}.txt", i), text);
  }
  // Expected records follow directory order, then line order, and every line holds "hit".
  for (const auto& file : fs::directory_iterator(dir.path())) {
    const std::string name = file.path().filename().string();
    const auto text = dir.read(name);
    ASSERT_TRUE(text.has_value());
    for (std::string_view rest = *text; !rest.empty();) {
      const std::size_t feed = rest.find('\n');
      expected.emplace_back(name, std::string(rest.substr(0, feed)));
      rest.remove_prefix(feed + 1);
    }
  }
  Dispatcher dispatcher;
  const Json answer = dispatcher.ok("search_project", search_payload(dir.str(), "hit"));
  ASSERT_EQ(answer.size(), expected.size());
  for (std::size_t i = 0; i < answer.size(); ++i) {
    EXPECT_EQ(answer[i].at("relative_path"), expected[i].first) << i;
    EXPECT_EQ(answer[i].at("line_text"), expected[i].second) << i;
  }
}

TEST(SearchProjectTest, ACatastrophicPatternIsAnErrorNamingTheFirstFileItDefeats) {
  TempDir dir;
  for (int i = 0; i < 200; ++i) dir.write(fmt::format("f{:03}.txt", i), "fine\n");
  // Sixty a's and "!" defeat the backreference pattern, so two of the 200 files exceed the match
  // limit.
  const std::string hard = std::string(60, 'a') + "!\n";
  dir.write("f050.txt", hard);
  dir.write("f150.txt", hard);
  std::string first;
  // The first of the two hard files in directory order is the one the error must name.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name == "f050.txt" || name == "f150.txt") {
      first = platform::path_string(testing::verbatim(entry.path()));
      break;
    }
  }
  Dispatcher dispatcher;
  EXPECT_EQ(dispatcher.err("search_project",
                           search_payload(dir.str(), R"((a+)+\1$)", SearchOptions().expression())),
            "Search expression failed on " + first + ": match limit exceeded");
}

// What a reader of the streamed answer sees: the text as it came, and whether any record came
// before the stream ended or failed.
struct StreamedSearch {
  std::string text;
  // Set when a chunk read while the stream is still open contains "{", showing a record was sent
  // before the search finished.
  bool record_while_open = false;
  core::AnswerStream::State state = core::AnswerStream::State::Open;
  std::string failure;
};

StreamedSearch stream_search(const SearchQuery& query) {
  // The preparation is expected to succeed, since the queries given here are valid.
  auto search = prepare_project_search(query);
  EXPECT_TRUE(search.has_value());
  StreamedSearch seen;
  core::AnswerStream stream;
  std::mutex mutex;
  // Each notification drains the stream in 4096-byte reads until one returns nothing. The mutex
  // keeps overlapping listener calls from interleaving their appends to seen.
  stream.listen([&] {
    std::lock_guard lock(mutex);
    char buffer[4096];
    for (;;) {
      const core::AnswerStream::Read read = stream.read(buffer);
      if (read.bytes == 0) break;
      seen.text.append(buffer, read.bytes);
      if (read.state == core::AnswerStream::State::Open &&
          std::string_view(buffer, read.bytes).find('{') != std::string_view::npos) {
        seen.record_while_open = true;
      }
    }
  });
  run_prepared_search(*search, stream);
  // The state is read after the run returns, and failure text is read only when the stream ended
  // Failed.
  seen.state = stream.state();
  if (seen.state == core::AnswerStream::State::Failed) seen.failure = stream.failure();
  return seen;
}

// The page shows the first files' hits while the rest are searched; a failure found later
// still makes the answer the failure.
TEST(SearchProjectTest, TheAnswerLeavesInOrderWhileTheFilesAreSearched) {
  TempDir dir;
  for (int i = 0; i < 200; ++i) {
    dir.write(fmt::format("f{:03}.txt", i), fmt::format("a hit {}\nno\n", i));
  }
  SearchQuery query;
  query.project_path = dir.str();
  query.text = "hit";
  const StreamedSearch found = stream_search(query);
  EXPECT_EQ(found.state, core::AnswerStream::State::Ended);
  EXPECT_TRUE(found.record_while_open);
  auto whole = run_project_search(query);
  ASSERT_TRUE(whole.has_value());
  // The streamed bytes equal the joined pieces of a non-streamed run of the same query, and parse
  // as an array of 200 records.
  EXPECT_EQ(found.text, core::join_pieces(*whole->pieces));
  EXPECT_EQ(Json::parse(found.text).size(), 200U);

  // Making f150.txt hard means a failure comes after earlier files' records may already have been
  // sent; the stream must still end Failed, naming that file.
  dir.write("f150.txt", std::string(60, 'a') + "!\n");
  query.text = R"((a+)+\1$)";
  query.pattern.regex = true;
  const StreamedSearch failed = stream_search(query);
  EXPECT_EQ(failed.state, core::AnswerStream::State::Failed);
  EXPECT_EQ(failed.failure, "Search expression failed on " +
                                platform::path_string(testing::verbatim(dir.path() / "f150.txt")) +
                                ": match limit exceeded");
}

TEST(SearchProjectTest, PatternsThatBacktrackExponentiallyOverManyLinesAreAnsweredInFull) {
  // Each line costs the backtracking matcher millions of steps; all of them, minutes.
  struct Case {
    std::string pattern, line, hit;
    int lines;
  };
  const Case cases[] = {
      {"(a|a)+[0-9]", std::string(22, 'a'), "aaa7", 200},
      {"(.*a){20}[0-9]", std::string(22, 'a'), std::string(21, 'a') + "5", 2000},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += (i == c.lines / 2 ? c.hit : c.line) + "\n";
    const fs::path slow = dir.write("slow.txt", text);
    Dispatcher dispatcher;
    const Json answer = dispatcher.ok(
        "search_project", search_payload(dir.str(), c.pattern, SearchOptions().expression()));
    ASSERT_EQ(answer.size(), 1u) << c.pattern;
    EXPECT_EQ(answer[0].at("line_number"), c.lines / 2 + 1) << c.pattern;
    EXPECT_EQ(answer[0].at("line_text"), c.hit) << c.pattern;
    EXPECT_EQ(answer[0].at("match_count"), 1) << c.pattern;
  }
}

TEST(SearchProjectTest, HugeLinesAndFiles) {
  TempDir dir;
  std::string line;
  // One 2,400,000-byte line holding 200000 needles gives one record; its text is one byte shorter
  // because the trailing space is trimmed.
  for (int i = 0; i < 200000; ++i) line += "word needle ";
  dir.write("one-line.txt", line);
  std::string many;
  for (int i = 0; i < 100000; ++i) many += i % 1000 == 999 ? "needle\n" : "hay\n";
  dir.write("many-lines.txt", many);
  Dispatcher dispatcher;
  const Json one =
      dispatcher.ok("search_project",
                    search_payload(dir.str(), "needle", SearchOptions().including("one-line.txt")));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].at("match_count"), 200000);
  EXPECT_EQ(one[0].at("line_text").get<std::string>().size(), line.size() - 1);
  const Json many_hits = dispatcher.ok(
      "search_project",
      search_payload(dir.str(), "needle", SearchOptions().including("many-lines.txt")));
  ASSERT_EQ(many_hits.size(), 100u);
  EXPECT_EQ(many_hits[99].at("line_number"), 100000);
}

}  // namespace
}  // namespace halbor::workspace
