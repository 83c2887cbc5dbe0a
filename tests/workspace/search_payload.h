/*
 * Builds the JSON arguments that search and replace calls take in tests, and reads back the files
 * a search answered. SearchOptions holds the flags and glob texts with the panel's starting
 * values. Its chained setters each change one field and return the same object, so a test can
 * write SearchOptions{}.caseless().words(). search_payload copies every option under its
 * camel-case key, replace_payload extends that object, and answered_files walks the answer's
 * matches.
 */
#pragma once

#include <string>
#include <vector>

#include "core/json.h"

namespace halbor::testing {

// The arguments of a search or replace call, with the options the panel starts with.
struct SearchOptions {
  bool case_sensitive = true;
  bool whole_word = false;
  bool regex = false;
  std::string include;
  std::string exclude;

  SearchOptions& caseless() {
    case_sensitive = false;
    return *this;
  }
  SearchOptions& words() {
    whole_word = true;
    return *this;
  }
  SearchOptions& expression() {
    regex = true;
    return *this;
  }
  SearchOptions& including(std::string globs) {
    include = std::move(globs);
    return *this;
  }
  SearchOptions& excluding(std::string globs) {
    exclude = std::move(globs);
    return *this;
  }
};

inline core::Json search_payload(const std::string& project, const std::string& query,
                                 const SearchOptions& options = {}) {
  return core::Json{{"projectPath", project},
                    {"query", query},
                    {"caseSensitive", options.case_sensitive},
                    {"wholeWord", options.whole_word},
                    {"regex", options.regex},
                    {"filesToInclude", options.include},
                    {"filesToExclude", options.exclude}};
}

inline core::Json replace_payload(const std::string& project, const std::string& query,
                                  const std::string& replacement,
                                  const SearchOptions& options = {}) {
  core::Json payload = search_payload(project, query, options);
  // Added after the search keys, so a replace payload is exactly a search payload plus this one
  // key.
  payload["replacement"] = replacement;
  return payload;
}

// The relative paths of a search answer, each once, in answer order.
inline std::vector<std::string> answered_files(const core::Json& matches) {
  std::vector<std::string> files;
  for (const core::Json& match : matches) {
    std::string file = match.at("relative_path").get<std::string>();
    // Compares only with the last kept path, so repeats collapse when a file's matches sit
    // together: paths a, a, b give a, b.
    if (files.empty() || files.back() != file) files.push_back(std::move(file));
  }
  return files;
}

}  // namespace halbor::testing
