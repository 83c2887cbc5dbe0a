// An app pinned with FVM in the real window: .fvm/flutter_sdk links to a whole Flutter SDK in
// the user's cache, outside the project. Search and Replace All stay inside the project and
// leave the linked SDK as it was.
import assert from "node:assert/strict";
import {
  chmodSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, relative, resolve } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";

import { launch } from "./webdriver.mjs";

const binary = process.env.HALBOR_STUDIO_BINARY;
const output = process.env.HALBOR_E2E_OUTPUT ?? "e2e-output";
const repository = resolve(dirname(fileURLToPath(import.meta.url)), "..");

const scratch = mkdtempSync(join(tmpdir(), "halbor-linked-sdk-"));
const project = join(scratch, "pinned_app");
// Where FVM keeps the SDKs it installed, outside every project.
const sdk = join(scratch, "fvm", "versions", "3.24.5");

function write(path, text, executable = false) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
  if (executable) chmodSync(path, 0o755);
}

// The parts of a Flutter SDK that name FLUTTER_ROOT, as the SDK's own launcher scripts do.
function createSdk() {
  write(
    join(sdk, "bin", "flutter"),
    `#!/usr/bin/env bash
set -e
PROG_NAME="$(follow_links "\${BASH_SOURCE[0]}")"
BIN_DIR="$(cd "\${PROG_NAME%/*}" ; pwd -P)"
export FLUTTER_ROOT="$(cd "\${BIN_DIR}/.." ; pwd -P)"
source "$BIN_DIR/internal/shared.sh"
shared::execute "$@"
`,
    true,
  );
  write(
    join(sdk, "bin", "internal", "shared.sh"),
    `function shared::execute() {
  export FLUTTER_ROOT="$(cd "\${BIN_DIR}/.." ; pwd -P)"
  FLUTTER_TOOLS_DIR="$FLUTTER_ROOT/packages/flutter_tools"
  "$DART" --packages="$FLUTTER_TOOLS_DIR/.dart_tool/package_config.json" "$SNAPSHOT_PATH" "$@"
}
`,
  );
  write(
    join(sdk, "bin", "internal", "engine.version"),
    "a18df97ca57a249df5d8d68cd0820600223ce262\n",
  );
  write(join(sdk, "version"), "3.24.5\n");
  write(
    join(sdk, "packages", "flutter", "pubspec.yaml"),
    "name: flutter\ndescription: A framework for writing Flutter applications\n",
  );
  write(
    join(sdk, "packages", "flutter_tools", "lib", "src", "cache.dart"),
    "// Reads FLUTTER_ROOT to find the SDK's own files.\nconst String kFlutterRootEnvironmentVariableName = 'FLUTTER_ROOT';\n",
  );
}

// What `fvm use 3.24.5` leaves in an app: its config files and the link to the cached SDK.
function createProject() {
  write(
    join(project, "pubspec.yaml"),
    `name: pinned_app
description: "A new Flutter project."
publish_to: 'none'
version: 1.0.0+1

environment:
  sdk: ^3.5.4

dependencies:
  flutter:
    sdk: flutter
`,
  );
  write(join(project, "lib", "main.dart"), "void main() {}\n");
  write(join(project, ".fvmrc"), '{\n  "flutter": "3.24.5"\n}\n');
  write(
    join(project, ".fvm", "fvm_config.json"),
    '{\n  "flutterSdkVersion": "3.24.5",\n  "flavors": {}\n}\n',
  );
  write(join(project, ".fvm", "release"), "3.24.5");
  write(join(project, ".fvm", "version"), "3.24.5");
  symlinkSync(sdk, join(project, ".fvm", "flutter_sdk"));
  write(join(project, ".gitignore"), "# FVM Version Cache\n.fvm/\n");
  write(
    join(project, "tool", "env.sh"),
    `#!/usr/bin/env bash
# The app's scripts run the pinned SDK.
export FLUTTER_ROOT="$(cd "$(dirname "$0")/../.fvm/flutter_sdk" ; pwd -P)"
export PATH="$FLUTTER_ROOT/bin:$PATH"
`,
    true,
  );
}

// Every file under `folder` with its text.
function snapshot(folder) {
  return Object.fromEntries(
    readdirSync(folder, { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile())
      .map((entry) => {
        const path = join(entry.parentPath, entry.name);
        return [relative(folder, path), readFileSync(path, "utf8")];
      }),
  );
}

let driver;
let session;

describe("an app pinned with FVM in the real window", () => {
  before(async () => {
    assert.ok(binary, "HALBOR_STUDIO_BINARY names the binary under test");
    mkdirSync(output, { recursive: true });
    createSdk();
    createProject();
    ({ driver, session } = await launch(binary, {
      env: {
        ...process.env,
        PATH: `${join(repository, "tests/fixtures/tools")}:${process.env.PATH}`,
      },
    }));
    await session.openProject(project, { timeout: 30000 });
  });

  after(async () => {
    await session?.close();
    await driver?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it("searches and replaces in the project's files alone, leaving the linked SDK untouched", async () => {
    const sdkBefore = snapshot(sdk);
    await session.search("FLUTTER_ROOT", "2 results in 1 file", 20000);
    assert.deepEqual(
      await session.texts(".search-file-header .search-file-path"),
      ["tool/env.sh"],
    );

    assert.equal(
      await session.replaceAll("PINNED_FLUTTER_ROOT"),
      "Replace all 2 matches in 1 files?",
    );
    assert.equal(
      readFileSync(join(project, "tool", "env.sh"), "utf8"),
      `#!/usr/bin/env bash
# The app's scripts run the pinned SDK.
export PINNED_FLUTTER_ROOT="$(cd "$(dirname "$0")/../.fvm/flutter_sdk" ; pwd -P)"
export PATH="$PINNED_FLUTTER_ROOT/bin:$PATH"
`,
    );
    assert.deepEqual(snapshot(sdk), sdkBefore);
    assert.ok(
      sdkBefore[join("bin", "flutter")].includes("export FLUTTER_ROOT="),
    );
    await session.savePicture(join(output, "linked-sdk-replace.png"));
  });
});
