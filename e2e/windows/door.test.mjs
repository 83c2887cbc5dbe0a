// The Windows door: halbor-invoke.exe, cross-built for Windows, under Wine, driven through its
// standard input as one process, on a Flutter project under the Wine prefix's C: drive.
// Run by ctest in the Windows build, which names the program and Wine; the test command gives
// the prefix.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";

const wine = process.env.HALBOR_WINE;
const invoke = process.env.HALBOR_INVOKE_EXE;
const helper = process.env.HALBOR_FAKE_FLUTTER;
const prefix = process.env.WINEPREFIX;
const repo = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

// One halbor-invoke.exe process: each call is a line in, its answer a line out, in order;
// events arrive on standard error as JSON lines.
class Door {
  constructor(env) {
    this.child = spawn(wine, [invoke, "-"], { env, stdio: ["pipe", "pipe", "pipe"] });
    this.pending = [];
    this.events = [];
    this.watchers = [];
    this.stderr = "";
    this.exited = new Promise((resolve) => this.child.on("exit", (code) => resolve(code)));
    let out = "";
    this.child.stdout.setEncoding("utf8").on("data", (chunk) => {
      out += chunk;
      for (let end; (end = out.indexOf("\n")) >= 0; out = out.slice(end + 1)) {
        const line = out.slice(0, end).replace(/\r$/, "");
        const space = line.indexOf(" ");
        this.pending.shift()?.({
          ok: line.slice(0, space) === "ok",
          value: JSON.parse(line.slice(space + 1)),
        });
      }
    });
    let err = "";
    this.child.stderr.setEncoding("utf8").on("data", (chunk) => {
      err += chunk;
      for (let end; (end = err.indexOf("\n")) >= 0; err = err.slice(end + 1)) {
        const line = err.slice(0, end).replace(/\r$/, "");
        this.stderr += line + "\n";
        if (!line.startsWith('{"event"')) continue;
        this.events.push(JSON.parse(line));
        this.watchers = this.watchers.filter((watch) => !watch());
      }
    });
  }

  // The call's answer; fails after `ms` rather than hanging the suite on a call that never ends.
  call(name, args, ms = 60000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`${name} not answered in ${ms} ms\n${this.stderr}`)),
        ms,
      );
      this.pending.push((answer) => {
        clearTimeout(timer);
        resolve(answer);
      });
      this.child.stdin.write(`${name} ${JSON.stringify(args)}\n`);
    });
  }

  async ok(name, args) {
    const answer = await this.call(name, args);
    assert.ok(answer.ok, `${name} failed: ${JSON.stringify(answer.value)}\n${this.stderr}`);
    return answer.value;
  }

  // Resolves when the events so far satisfy `test` (given all events), or fails after `ms`.
  until(test, what, ms = 30000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        reject(
          new Error(
            `no ${what} in ${ms} ms; events:\n${this.events.map((e) => JSON.stringify(e)).join("\n")}\n${this.stderr}`,
          ),
        );
      }, ms);
      const watch = () => {
        const found = test(this.events);
        if (!found) return false;
        clearTimeout(timer);
        resolve(found);
        return true;
      };
      if (!watch()) this.watchers.push(watch);
    });
  }

  // The exit code once the input has ended; a process still there after 20 s is killed.
  async close() {
    this.child.stdin.end();
    const timer = setTimeout(() => this.child.kill("SIGKILL"), 20000);
    const code = await this.exited;
    clearTimeout(timer);
    return code;
  }
}

// The Windows form of a path under the prefix's C: drive.
const windowsPath = (unixPath) =>
  "C:" + unixPath.slice(join(prefix, "drive_c").length).replaceAll("/", "\\");

const terminalText = (events, id) =>
  Buffer.from(
    events
      .filter((e) => e.event === "terminal-output" && e.payload.terminal_id === id)
      .flatMap((e) => e.payload.data),
  ).toString("utf8");

describe("halbor-invoke.exe under Wine", () => {
  let root; // the Unix side of C:\halbor-door-…
  let project; // the project, Unix side
  let projectPath; // the project as the page passes it: C:\halbor-door-…\door_app
  let verbatim; // the project's canonical form: \\?\C:\halbor-door-…\door_app
  let door;

  before(() => {
    assert.ok(
      wine && invoke && helper && prefix,
      "HALBOR_WINE, HALBOR_INVOKE_EXE, HALBOR_FAKE_FLUTTER and WINEPREFIX are set",
    );
    root = mkdtempSync(join(prefix, "drive_c", "halbor-door-"));
    project = join(root, "door_app");
    // What `flutter create --platforms=windows door_app` leaves that detection reads.
    mkdirSync(join(project, "lib"), { recursive: true });
    mkdirSync(join(project, "windows", "runner"), { recursive: true });
    writeFileSync(
      join(project, "pubspec.yaml"),
      [
        "name: door_app",
        'description: "A new Flutter project."',
        "publish_to: 'none'",
        "version: 1.0.0+1",
        "",
        "environment:",
        "  sdk: ^3.5.4",
        "",
        "dependencies:",
        "  flutter:",
        "    sdk: flutter",
        "  cupertino_icons: ^1.0.8",
        "",
        "flutter:",
        "  uses-material-design: true",
        "",
      ].join("\r\n"),
    );
    writeFileSync(
      join(project, "lib", "main.dart"),
      "import 'package:flutter/material.dart';\r\n\r\nvoid main() {\r\n" +
        "  runApp(const MaterialApp(home: Text('Door app')));\r\n}\r\n",
    );
    writeFileSync(join(project, "windows", "runner", "main.cpp"), "// runner\r\n");
    projectPath = windowsPath(project);
    verbatim = "\\\\?\\" + projectPath;
    // A Flutter SDK whose launcher is the stand-in flutter.bat (with the batch files of its
    // behaviours), found through FLUTTER_ROOT.
    const tools = join(repo, "tests", "fixtures", "tools");
    mkdirSync(join(root, "flutter", "bin"), { recursive: true });
    copyFileSync(join(tools, "flutter.bat"), join(root, "flutter", "bin", "flutter.bat"));
    cpSync(join(tools, "flutter.d"), join(root, "flutter", "bin", "flutter.d"), { recursive: true });
    door = new Door({
      ...process.env,
      WINEDEBUG: "-all",
      FLUTTER_ROOT: windowsPath(join(root, "flutter")),
      // The stand-in's helper program, for what its batch files cannot do; Wine shows the
      // machine's own folders on drive Z:.
      HALBOR_FAKE_FLUTTER: "Z:" + helper.replaceAll("/", "\\"),
    });
  });

  after(async () => {
    if (door) assert.equal(await door.close(), 0, door.stderr);
    if (root) rmSync(root, { recursive: true, force: true });
  });

  it("answers greet", async () => {
    const text = await door.ok("greet", { name: "Windows" });
    assert.match(text, /Windows/);
  });

  it("takes a call's arguments from its command line whatever letters they hold", () => {
    // The ANSI code page Windows hands `main` its arguments in holds neither letter.
    const run = spawnSync(wine, [invoke, "greet", JSON.stringify({ name: "Zoë 語" })], {
      env: { ...process.env, WINEDEBUG: "-all" },
      encoding: "utf8",
    });
    assert.equal(run.status, 0, run.stdout + run.stderr);
    assert.match(run.stdout, /Hello, Zoë 語!/);
  });

  it("detects the project with verbatim paths", async () => {
    const project = await door.ok("detect_project", { path: projectPath });
    assert.equal(project.project_path, verbatim);
    assert.equal(project.project_type, "Flutter");
    assert.equal(project.project_name, "door_app");
    assert.equal(project.flutter.pubspec_path, `${verbatim}\\pubspec.yaml`);
    assert.equal(project.files.windows, true);
    assert.equal(project.files.lib, true);
  });

  it("reads and writes a project file", async () => {
    const main = `${projectPath}\\lib\\main.dart`;
    assert.equal(
      await door.ok("read_project_file", { projectPath, filePath: main }),
      readFileSync(join(project, "lib", "main.dart"), "utf8"),
    );
    const content = "// grüße\r\nconst door = 'open';\r\n";
    const written = `${projectPath}\\lib\\door.dart`;
    assert.equal(
      await door.ok("write_project_file", { projectPath, filePath: written, content }),
      null,
    );
    assert.equal(readFileSync(join(project, "lib", "door.dart"), "utf8"), content);
    assert.equal(await door.ok("read_project_file", { projectPath, filePath: written }), content);
    // Saved again over itself: the replace-over save keeps one file with the new text.
    await door.ok("write_project_file", { projectPath, filePath: written, content: "x\r\n" });
    assert.equal(readFileSync(join(project, "lib", "door.dart"), "utf8"), "x\r\n");
  });

  it("searches the project", async () => {
    const results = await door.ok("search_project", {
      projectPath,
      query: "door app",
      caseSensitive: false,
      wholeWord: false,
      regex: false,
      filesToInclude: "",
      filesToExclude: "",
    });
    assert.deepEqual(results, [
      {
        file_path: `${verbatim}\\lib\\main.dart`,
        relative_path: "lib/main.dart",
        line_number: 4,
        line_text: "runApp(const MaterialApp(home: Text('Door app')));",
        match_count: 1,
      },
    ]);
  });

  it("starts cmd.exe in a pseudo console and stops it", async () => {
    await door.ok("start_terminal", { terminalId: "door", cwd: projectPath, rows: 24, cols: 80 });
    // The pseudo console names its program in its title.
    await door.until((events) => {
      const text = terminalText(events, "door");
      return /\x1b\]0;C:\\windows\\system32\\cmd\.exe\x07/i.test(text);
    }, "cmd.exe in a pseudo console");
    await door.ok("stop_terminal", { terminalId: "door" });
    await door.until(
      (events) =>
        events.some((e) => e.event === "terminal-exit" && e.payload.terminal_id === "door"),
      "terminal-exit",
    );
  });

  it("echoes what is typed through cmd.exe", async () => {
    await door.ok("start_terminal", { terminalId: "echo", cwd: projectPath, rows: 24, cols: 80 });
    // %CD% and the arithmetic are cmd's own: no other shell prints these.
    await door.ok("write_terminal", {
      terminalId: "echo",
      data: "echo door %CD% & set /a 6*7\r",
    });
    await door.until((events) => {
      // The console draws with control sequences (cursor, erase, title) around the text.
      const text = terminalText(events, "echo")
        .replace(/\x1b\[[0-9;?]*[A-Za-z]/g, "")
        .replace(/\x1b\][^\x07]*\x07/g, "")
        .replaceAll("\r", "");
      return text.includes(`door ${projectPath}`) && /(^|\n)42/.test(text);
    }, "echo from cmd.exe");
    await door.ok("stop_terminal", { terminalId: "echo" });
  });

  it("runs the project with flutter.bat and stops it", async () => {
    assert.equal(
      await door.ok("run_flutter_project", { projectPath, deviceId: "windows" }),
      "Flutter project started",
    );
    const output = () =>
      door.events.filter((e) => e.event === "flutter-output").map((e) => e.payload);
    await door.until(
      () =>
        output().some((line) => line.startsWith("A Dart VM Service on Windows is available at")),
      "the run's start-up lines",
    );
    assert.ok(output().includes("Flutter run key commands."), output().join("\n"));
    // The stand-in answers `run -d windows` only: any other device is refused.
    assert.ok(
      output().includes("Launching lib\\main.dart on Windows in debug mode..."),
      output().join("\n"),
    );
    assert.equal(await door.ok("stop_flutter_project", {}), "Flutter project stopped");
  });

  it("builds the project with flutter.bat", async () => {
    const built = await door.ok("flutter_build", { projectPath, target: "apk", mode: "release" });
    assert.equal(
      built.artifact_path,
      `${verbatim}\\build\\app\\outputs\\flutter-apk\\app-release.apk`,
    );
    assert.match(built.output, /^Running Gradle task 'assembleRelease'\.\.\./m);
    assert.match(built.output, /✓ Built build\\app\\outputs\\flutter-apk\\app-release\.apk/);
    // A failed build answers the tool's own error text, written on its standard error: here
    // the SDK's build behaviour is swapped for one that fails so.
    const build = join(root, "flutter", "bin", "flutter.d", "build.bat");
    writeFileSync(
      build,
      '@echo off\r\n>&2 echo Target file "lib\\main.dart" not found.\r\nexit /b 1\r\n',
    );
    const failed = await door.call("flutter_build", { projectPath, target: "web", mode: "debug" });
    assert.deepEqual(failed, { ok: false, value: 'Target file "lib\\main.dart" not found.' });
  });
});
