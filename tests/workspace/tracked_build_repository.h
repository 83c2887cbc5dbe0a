/*
 * Builds a fixture repository where a folder named build and the name BuildCommand appear both in
 * tracked sources and in ignored output, so code that lists or searches a workspace can be checked
 * against Git's ignore rules. The sources go in through make_repo, one more source is then staged
 * with git add, and the generated files are written last without being added. The returned path is
 * the repository's root inside the sandbox.
 */
#pragma once

// A Flutter app in a real Git repository whose command-line tool keeps its `build` command in
// a tracked source folder lib/cli/commands/build/, beside the untracked build/ output that
// `flutter build web` writes and `flutter create`'s .gitignore ignores.

#include <filesystem>

#include "workspace/git_sandbox.h"

namespace halbor::testing {

// The .gitignore's "/build/" has a leading slash, so it matches only app/build/ at the root and
// leaves lib/cli/commands/build/ tracked, while ".dart_tool/" has none and would match that folder
// at any depth.
inline std::filesystem::path make_tracked_build_repository(const GitSandbox& sandbox) {
  const std::filesystem::path repo = sandbox.make_repo(
      "app", {
                 {".gitignore",
                  "# Miscellaneous\n*.class\n*.log\n.DS_Store\n.idea/\n\n"
                  "# Flutter/Dart/Pub related\n**/doc/api/\n.dart_tool/\n.flutter-plugins\n"
                  ".flutter-plugins-dependencies\n.pub-cache/\n.pub/\n/build/\n"},
                 {"pubspec.yaml",
                  "name: app\ndescription: \"A new Flutter project.\"\npublish_to: 'none'\n"
                  "version: 1.0.0+1\n\nenvironment:\n  sdk: ^3.5.3\n\ndependencies:\n"
                  "  flutter:\n    sdk: flutter\n  args: ^2.5.0\n\nexecutables:\n  app: app\n"},
                 {"bin/app.dart",
                  "import 'package:app/cli/runner.dart';\n\n"
                  "Future<void> main(List<String> args) => AppCommandRunner().run(args);\n"},
                 {"lib/main.dart",
                  "import 'package:flutter/material.dart';\n\nvoid main() => runApp(const "
                  "MaterialApp());\n"},
                 {"lib/cli/runner.dart",
                  "import 'package:args/command_runner.dart';\n\n"
                  "import 'commands/build/build_command.dart';\n\n"
                  "class AppCommandRunner extends CommandRunner<int> {\n"
                  "  AppCommandRunner() : super('app', 'Builds the app.') {\n"
                  "    addCommand(BuildCommand());\n  }\n}\n"},
                 {"lib/cli/commands/build/build_command.dart",
                  "import 'package:args/command_runner.dart';\n\n"
                  "class BuildCommand extends Command<int> {\n"
                  "  @override\n  final name = 'build';\n"
                  "  @override\n  final description = 'Builds the web app.';\n}\n"},
             });
  // Staged, not yet committed: tracked as well.
  sandbox.dir().write("app/lib/cli/commands/build/build_web.dart",
                      "// Part of BuildCommand: the web target.\n");
  // The file has to be written before this add, which names it by its path relative to the
  // repository.
  sandbox.git(repo, {"add", "lib/cli/commands/build/build_web.dart"});
  // What a build leaves behind.
  sandbox.dir().write(
      "app/build/web/main.dart.js",
      "(function dartProgram(){var A={BuildCommand:function BuildCommand(){}}})()\n");
  sandbox.dir().write("app/build/web/flutter_service_worker.js", "'use strict';\n");
  sandbox.dir().write("app/.dart_tool/package_config.json",
                      "{\n  \"configVersion\": 2,\n  \"generator\": \"pub\"\n}\n");
  // Ignored files that mention BuildCommand, beside the same name in tracked sources.
  sandbox.dir().write("app/.dart_tool/flutter_build/dart_plugin_registrant.dart",
                      "// BuildCommand\n");
  return repo;
}

}  // namespace halbor::testing
