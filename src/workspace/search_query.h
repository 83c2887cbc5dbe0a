#pragma once

#include <string>

namespace halbor::workspace {

// How a query's text is read.
struct PatternOptions {
  bool case_sensitive = false;
  bool whole_word = false;
  bool regex = false;  // a regular expression; otherwise the text matches literally
};

// One search of the panel: the project, the text and its reading, and the include and exclude
// glob fields as typed.
struct SearchQuery {
  std::string project_path;
  std::string text;
  PatternOptions pattern;
  std::string files_to_include;
  std::string files_to_exclude;
};

}  // namespace halbor::workspace
