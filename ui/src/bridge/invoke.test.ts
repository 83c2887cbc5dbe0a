import { describe, expect, it } from "vitest";

import { installFakeHost } from "../test/fakeHost";

import { CommandError, invoke, isAbortError, listen } from "./invoke";

describe("invoke", () => {
  it("resolves with the answer of the command it names", async () => {
    const fake = installFakeHost();
    fake.answer("greet", (_command, args) => `Hello, ${(args as { name: string }).name}!`);
    await expect(invoke("greet", { name: "Ada" })).resolves.toBe("Hello, Ada!");
    expect(fake.calls).toEqual([{ command: "greet", args: { name: "Ada" } }]);
  });

  it("rejects with a CommandError carrying the back end's text", async () => {
    const fake = installFakeHost();
    fake.answer("git_status", () => {
      throw new Error("Project path is not a directory.");
    });
    const failure = invoke("git_status", { projectPath: "/nowhere" });
    await expect(failure).rejects.toBeInstanceOf(CommandError);
    await expect(failure).rejects.toMatchObject({
      message: "Project path is not a directory.",
      command: "git_status",
    });
  });

  it("rejects a cancelled call as an abort, not as a failure", async () => {
    installFakeHost();
    const controller = new AbortController();
    controller.abort();
    const error = await invoke("detect_devices", {}, { signal: controller.signal }).catch(
      (reason: unknown) => reason,
    );
    expect(isAbortError(error)).toBe(true);
    expect(error).not.toBeInstanceOf(CommandError);
  });

  it("hands an event's payload to the listener until it stops listening", async () => {
    const fake = installFakeHost();
    const lines: string[] = [];
    const unlisten = await listen("flutter-output", (line) => lines.push(line));
    fake.emit("flutter-output", "Launching lib/main.dart");
    unlisten();
    fake.emit("flutter-output", "ignored");
    expect(lines).toEqual(["Launching lib/main.dart"]);
  });
});
