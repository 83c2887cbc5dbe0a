#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/fake_tools.h"
#include "support/temp_project.h"

namespace halbor::testing {

// The desktop's opener, standing in for the default application while the object lives: it
// writes each argument it is handed, one per line, to a log in its own folder. Here an
// xdg-open script first on PATH; on Windows the open action of a file type registered for
// the user, whose files end in opened_extension().
class ScopedOpener {
 public:
  ScopedOpener();
  ~ScopedOpener();
  ScopedOpener(const ScopedOpener&) = delete;
  ScopedOpener& operator=(const ScopedOpener&) = delete;

  // The arguments the opener got; waits for it, since the open command does not.
  std::optional<std::vector<std::string>> opened_with() const;

  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  ScopedEnv log_;
  std::optional<ScopedPath> path_;
};

// What the name of a file the opener is handed ends in: anything here; on Windows the
// extension of the file type it is registered for.
std::string opened_extension();

}  // namespace halbor::testing
