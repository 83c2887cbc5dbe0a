import { describe, expect, it, vi } from "vitest";

import type { HostEvent } from "../host";

import { createHost, ownTextLength } from "./createHost";
import { acknowledgeStepBytes } from "./terminalOutput";

// The host's side of the message channel: records each message (a long text argument as
// the host puts it back among the others) and answers it as the host does, with "o" or "e"
// and the answer's JSON, or a string answer in an array of one.
function fakeChannel(
  answer: (command: string, args: unknown) => string | string[] = () => "onull",
) {
  const messages: { key: string; command: string; args: unknown; ownTexts?: string[] }[] = [];
  const post = (message: string | string[]) => {
    const [header, ...texts] = typeof message === "string" ? [message] : message;
    const [key, command, ...rest] = header.split("\n");
    const names = texts.length > 0 ? (rest.shift() ?? "").split(",") : [];
    const args = JSON.parse(rest.join("\n")) as Record<string, unknown>;
    names.forEach((name, index) => (args[name] = texts[index]));
    messages.push({ key, command, args, ...(names.length > 0 ? { ownTexts: names } : {}) });
    return Promise.resolve(answer(command, args));
  };
  const host = createHost({
    key: "run-key",
    endpoint: "halbor://localhost/__ipc/",
    post,
    fetch: () => Promise.reject(new Error("no page scheme here")),
    setTimer: () => {},
  });
  const acknowledgements = () =>
    messages.filter((message) => message.command === "plugin:event|acknowledge");
  return { host, messages, acknowledgements };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the host's page API", () => {
  it("sends a call with the run's key and resolves or rejects with the host's answer", async () => {
    const { host, messages } = fakeChannel((command) =>
      command === "greet" ? 'o"Hello, Ada!"' : 'e"Command nope not found"',
    );
    await expect(host.invoke("greet", { name: "Ada" })).resolves.toBe("Hello, Ada!");
    await expect(host.invoke("nope")).rejects.toBe("Command nope not found");
    expect(messages).toEqual([
      { key: "run-key", command: "greet", args: { name: "Ada" } },
      { key: "run-key", command: "nope", args: {} },
    ]);
  });

  it("sends long texts beside the call's JSON and takes a string answer as it comes", async () => {
    const content = `line "one"\n${"x".repeat(ownTextLength)}\u0000é\n`;
    const { host, messages } = fakeChannel((command, args) =>
      command === "read_project_file" ? [content] : `o${JSON.stringify(args)}`,
    );
    const args = {
      projectPath: "/home/dev/shop_app",
      filePath: "lib/main.dart",
      content,
      note: "short",
    };
    await expect(host.invoke("write_project_file", args)).resolves.toEqual(args);
    await expect(host.invoke("read_project_file", { filePath: "a" })).resolves.toBe(content);
    expect(
      messages.map(({ command, args: sent, ownTexts }) => ({ command, sent, ownTexts })),
    ).toEqual([
      { command: "write_project_file", sent: args, ownTexts: ["content"] },
      { command: "read_project_file", sent: { filePath: "a" }, ownTexts: undefined },
    ]);
  });

  it("sends bytes through the page scheme with the key in a header", async () => {
    const fetch = vi.fn((_url: string, init: RequestInit) => {
      const headers = new Headers({ "X-Halbor-Status": "ok" });
      void init;
      return Promise.resolve(new Response("null", { headers }));
    });
    const host = createHost({
      key: "run-key",
      endpoint: "halbor://localhost/__ipc/",
      post: () => Promise.reject(new Error("bytes never take the channel")),
      fetch,
      setTimer: () => {},
    });
    const body = new Uint8Array([1, 2, 3]);
    await expect(host.invoke("write_project_file", body)).resolves.toBeNull();
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe("halbor://localhost/__ipc/write_project_file");
    expect(init.body).toBe(body);
    expect(init.headers).toEqual({
      "Content-Type": "application/octet-stream",
      "X-Halbor-Key": "run-key",
    });
  });

  it("hands a terminal's output to every listener as bytes, a failing one keeping no other from it", async () => {
    const { host, messages, acknowledgements } = fakeChannel();
    const heard: HostEvent[] = [];
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await host.listen("terminal-output", () => {
      throw new Error("broken view");
    });
    const stop = await host.listen("terminal-output", (event) => {
      heard.push(event);
    });
    // One registration with the host for the event, whatever the number of listeners.
    expect(messages.map((message) => message.command)).toEqual(["plugin:event|listen"]);

    host.emitOutputText("terminal-output", "terminal-1", "h\u00e9");
    host.emitOutput("terminal-output", "terminal-1", "AP8=");
    const received = heard.map(({ event, payload }) => {
      const { terminal_id, data } = payload as { terminal_id: string; data: Uint8Array };
      return { event, terminal_id, bytes: [...data], type: data.constructor.name };
    });
    expect(received).toEqual([
      {
        event: "terminal-output",
        terminal_id: "terminal-1",
        bytes: [0x68, 0xc3, 0xa9],
        type: "Uint8Array",
      },
      {
        event: "terminal-output",
        terminal_id: "terminal-1",
        bytes: [0x00, 0xff],
        type: "Uint8Array",
      },
    ]);
    expect(error).toHaveBeenCalledTimes(2);

    // A flood is acknowledged to the host step by step once the page has taken it in.
    host.emitOutputText("terminal-output", "terminal-1", "x".repeat(acknowledgeStepBytes * 2));
    await settle();
    expect(acknowledgements().map((message) => message.args)).toEqual([
      { terminalId: "terminal-1", bytes: acknowledgeStepBytes + 5 },
      { terminalId: "terminal-1", bytes: acknowledgeStepBytes },
    ]);
    stop();
  });

  it("stops listening at the host only when the last listener of an event goes", async () => {
    const { host, messages } = fakeChannel();
    const first = await host.listen("flutter-output", () => {});
    const second = await host.listen("flutter-output", () => {});
    first();
    first();
    expect(messages.map((message) => message.command)).toEqual(["plugin:event|listen"]);
    second();
    await settle();
    expect(messages.map((message) => message.command)).toEqual([
      "plugin:event|listen",
      "plugin:event|unlisten",
    ]);
    const heard: unknown[] = [];
    await host.listen("flutter-output", ({ payload }) => heard.push(payload));
    host.emit("flutter-output", "Launching lib/main.dart");
    expect(heard).toEqual(["Launching lib/main.dart"]);
  });
});
