import { describe, expect, it, vi } from "vitest";

import type { HostEvent } from "../host";

import { createHost, ownTextLength } from "./createHost";
import { acknowledgeStepBytes } from "./terminalOutput";

// The host's side of both transports. A case answers with "o" or "e" and the answer's JSON, a
// string answer in an array of one, or a held answer. The message channel records each message
// (its long texts put back among the others by their names) and answers it as the host does,
// in the reply's error message: "o" or "e" and the JSON, "t" and a string answer, or a held
// answer's "p", kind and ticket; the page scheme records each call (its long texts put back
// among the others, as the host splits the body by its layout) and answers it as the host
// does, the status and the kind of answer in headers.
type Answer = string | string[] | { held: string; kind: "o" | "e" | "t" | "s" | "c" };
function fakeHost(
  answer: (command: string, args: unknown) => Answer = () => "onull",
  { channel = true } = {},
) {
  const messages: { key: string; command: string; args: unknown; ownTexts?: string[] }[] = [];
  const held = new Map<string, { kind: string; body: string }>();
  const sentAhead = new Map<string, string[]>();
  // The parts each argument sent ahead came in, by its name.
  const partsOf = new Map<string, string[]>();
  const reply = (given: Answer) => {
    if (typeof given === "string") {
      return given;
    }
    if (Array.isArray(given)) {
      return `t${given[0]}`;
    }
    const ticket = String(held.size + 1);
    held.set(ticket, { kind: given.kind, body: given.held });
    return `p${given.kind}${ticket}`;
  };
  const post = (message: string | string[]) => {
    const [head, ...texts] = typeof message === "string" ? [message] : message;
    const [key, command, ...rest] = head.split("\n");
    if (command === "__answer_part") {
      // A text held in parts goes 1,000 characters a reply, the last marked "t".
      const taken = held.get(rest[0]);
      messages.push({ key, command, args: rest[0] });
      if (!taken) {
        return Promise.reject(new Error("refused"));
      }
      const part = taken.body.slice(0, 1000);
      taken.body = taken.body.slice(1000);
      if (taken.body === "") {
        held.delete(rest[0]);
      }
      return Promise.reject(new Error(`${taken.body === "" ? "t" : "m"}${part}`));
    }
    if (command === "__text_part") {
      // A long text sent ahead: its parts gather under the id the first one is given.
      const id = rest[0] || String(sentAhead.size + 1);
      if (rest[0] && !sentAhead.has(id)) {
        return Promise.reject(new Error("malformed call"));
      }
      sentAhead.set(id, [...(sentAhead.get(id) ?? []), texts[0]]);
      messages.push({ key, command, args: rest[0] });
      return Promise.reject(new Error(`t${id}`));
    }
    const ownTexts = texts.length > 0 ? (rest.shift() ?? "").split(",") : undefined;
    const args = JSON.parse(rest.join("\n")) as Record<string, unknown>;
    ownTexts?.forEach((entry, index) => {
      const [name, id] = entry.split("@");
      args[name] = id === undefined ? texts[index] : (sentAhead.get(id) ?? []).join("");
      if (id !== undefined) {
        partsOf.set(name, sentAhead.get(id) ?? []);
      }
    });
    messages.push({ key, command, args, ownTexts });
    return Promise.reject(new Error(reply(answer(command, args))));
  };
  const respond = (kind: string, body: string) =>
    new Response(body, {
      headers: {
        "X-Halbor-Status": kind === "e" ? "error" : "ok",
        ...(kind === "t" ? { "X-Halbor-Answer": "text" } : {}),
        ...(kind === "s" ? { "X-Halbor-Answer": "stream" } : {}),
      },
    });
  const fetch = vi.fn(async (url: string, init: RequestInit) => {
    const headers = init.headers as Record<string, string>;
    if (url.startsWith("halbor://localhost/__answer/")) {
      const taken = held.get(url.slice("halbor://localhost/__answer/".length));
      expect(headers["X-Halbor-Key"]).toBe("run-key");
      return taken ? respond(taken.kind, taken.body) : new Response("refused", { status: 403 });
    }
    const command = decodeURIComponent(url.slice("halbor://localhost/__ipc/".length));
    if (!headers["X-Halbor-Texts"]) {
      const args = JSON.parse(init.body as string) as Record<string, unknown>;
      messages.push({ key: headers["X-Halbor-Key"], command, args });
      const given = answer(command, args);
      return Array.isArray(given)
        ? respond("t", given[0])
        : respond(String(given)[0], String(given).slice(1));
    }
    const body = init.body as Uint8Array;
    expect(headers["Content-Type"]).toBe("application/octet-stream");
    const [jsonBytes, ...parts] = headers["X-Halbor-Texts"].split(",");
    const decoder = new TextDecoder();
    let at = Number(jsonBytes);
    const args = JSON.parse(decoder.decode(body.subarray(0, at))) as Record<string, unknown>;
    const ownTexts: string[] = [];
    parts.forEach((part, index) => {
      const [name, size] = part.split(":");
      const end = index === parts.length - 1 ? body.length : at + Number(size);
      args[decodeURIComponent(name)] = decoder.decode(body.subarray(at, end));
      ownTexts.push(decodeURIComponent(name));
      at = end;
    });
    messages.push({ key: headers["X-Halbor-Key"], command, args, ownTexts });
    const given = answer(command, args);
    if (Array.isArray(given)) {
      return respond("t", given[0]);
    }
    if (typeof given === "object") {
      return respond(given.kind, given.held);
    }
    return respond(given[0], given.slice(1));
  });
  const host = createHost({
    key: "run-key",
    endpoint: "halbor://localhost/__ipc/",
    heldAnswers: "halbor://localhost/__answer/",
    post: channel ? post : null,
    fetch,
    // The page's turn between slices comes at once; the terminal's quiet acknowledgement never.
    setTimer: (run: () => void, ms: number) => {
      if (ms === 0) {
        setTimeout(run, 0);
      }
    },
  });
  const acknowledgements = () =>
    messages.filter((message) => message.command === "plugin:event|acknowledge");
  return { host, messages, acknowledgements, fetch, partsOf };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the host's page API", () => {
  it("sends a call with the run's key and resolves or rejects with the host's answer", async () => {
    const { host, messages } = fakeHost((command) =>
      command === "greet" ? 'o"Hello, Ada!"' : 'e"Command nope not found"',
    );
    await expect(host.invoke("greet", { name: "Ada" })).resolves.toBe("Hello, Ada!");
    await expect(host.invoke("nope")).rejects.toBe("Command nope not found");
    expect(messages).toEqual([
      { key: "run-key", command: "greet", args: { name: "Ada" } },
      { key: "run-key", command: "nope", args: {} },
    ]);
  });

  it("fails a call over the message channel that the host refused or left unanswered", async () => {
    // WebKit resolves a reply dropped without an answer with undefined.
    const replies = [() => Promise.reject(new Error("refused")), () => Promise.resolve(undefined)];
    let sent = 0;
    const host = createHost({
      key: "run-key",
      endpoint: "halbor://localhost/__ipc/",
      heldAnswers: "halbor://localhost/__answer/",
      post: () => replies[sent++](),
      fetch: vi.fn(),
      setTimer: () => {},
    });
    await expect(host.invoke("greet", { name: "Ada" })).rejects.toBe("refused");
    await expect(host.invoke("greet", { name: "Ada" })).rejects.toBe(
      "Internal error: the call got no answer",
    );
  });

  it.each([
    ["the message channel", true],
    ["the page scheme", false],
  ])(
    "sends long texts beside the call's JSON over %s and takes a string answer as it comes",
    async (_, channel) => {
      // Texts with quotes, line ends, a NUL and letters of two and four UTF-8 bytes, so that a
      // size counted in characters instead of bytes would cut them in the wrong place.
      const content = `line "one"\n${"x".repeat(ownTextLength)}\u0000é\n`;
      const header = `// ${"ü".repeat(ownTextLength)} 🦋\n`;
      const { host, messages, fetch } = fakeHost(
        (command, args) =>
          command === "read_project_file" ? [content] : `o${JSON.stringify(args)}`,
        { channel },
      );
      const args = {
        projectPath: "/home/dev/shöp_app",
        filePath: "lib/main.dart",
        header,
        content,
        note: "short",
      };
      await expect(host.invoke("write_project_file", args)).resolves.toEqual(args);
      await expect(host.invoke("read_project_file", { filePath: "a" })).resolves.toBe(content);
      expect(
        messages.map(({ command, args: sent, ownTexts }) => ({ command, sent, ownTexts })),
      ).toEqual([
        { command: "write_project_file", sent: args, ownTexts: ["header", "content"] },
        { command: "read_project_file", sent: { filePath: "a" }, ownTexts: undefined },
      ]);
      expect(fetch).toHaveBeenCalledTimes(channel ? 0 : 2);
    },
  );

  it("takes a large answer held by the host through the page scheme, by its kind", async () => {
    const content = `${"a".repeat(ownTextLength)}\n"quoted"\n`;
    const { host, fetch } = fakeHost((command) => {
      if (command === "read_project_file") {
        return { held: content, kind: "t" };
      }
      if (command === "search_project") {
        return { held: JSON.stringify([{ line: 1, text: content }]), kind: "o" };
      }
      return { held: JSON.stringify("Failed to read file: too large"), kind: "e" };
    });
    await expect(host.invoke("read_project_file", { filePath: "build.log" })).resolves.toBe(
      content,
    );
    await expect(host.invoke("search_project", { query: "a" })).resolves.toEqual([
      { line: 1, text: content },
    ]);
    await expect(host.invoke("analyze_project_doctor", {})).rejects.toBe(
      "Failed to read file: too large",
    );
    expect(fetch.mock.calls.map(([url]) => url)).toEqual([
      "halbor://localhost/__answer/1",
      "halbor://localhost/__answer/2",
      "halbor://localhost/__answer/3",
    ]);
  });

  it("takes a long text answer a part at a time, each a message of its own, the next asked for ahead", async () => {
    const content = `${"é🦋 line\n".repeat(700)}"quoted"`;
    const { host, messages } = fakeHost(() => ({ held: content, kind: "c" }));
    await expect(host.invoke("read_project_file", { filePath: "build.log" })).resolves.toBe(
      content,
    );
    // One part more is asked for than there are, and refused.
    expect(messages.map((message) => message.command)).toEqual([
      "read_project_file",
      ...Array.from({ length: Math.ceil(content.length / 1000) + 1 }, () => "__answer_part"),
    ]);
    expect(messages.every((message) => message.key === "run-key")).toBe(true);
  });

  it("sends a very long argument text ahead in parts, a surrogate pair kept in one", async () => {
    const partLength = 4 * 1024 * 1024;
    // A pair where the first part would end, and letters of every UTF-8 length after it.
    const content = `${"a".repeat(partLength - 1)}🦋${"é語\n".repeat(partLength / 2)}end`;
    const { host, messages, partsOf } = fakeHost(() => "onull");
    await host.invoke("write_project_file", { projectPath: "/p", filePath: "big.log", content });
    const call = messages.find((message) => message.command === "write_project_file");
    expect(call?.args).toEqual({ projectPath: "/p", filePath: "big.log", content });
    const parts = partsOf.get("content") ?? [];
    expect(parts.length).toBe(3);
    expect(parts[0]).toBe(`${"a".repeat(partLength - 1)}🦋`);
    expect(parts.every((part) => part.length <= partLength + 1)).toBe(true);
    expect(messages.map((message) => message.command)).toEqual([
      "__text_part",
      "__text_part",
      "__text_part",
      "write_project_file",
    ]);
  });

  it("hands a held array answer out in batches when asked, and an error or a text whole", async () => {
    const hits = Array.from({ length: 5_000 }, (_, index) => ({
      relative_path: `lib/page_${index}.dart`,
      line_text: `final title = 'Page ${index}';`,
    }));
    const { host } = fakeHost((command) => {
      if (command === "search_project") {
        return { held: JSON.stringify(hits), kind: "o" };
      }
      if (command === "read_project_file") {
        return { held: JSON.stringify(hits), kind: "t" };
      }
      return { held: JSON.stringify("Invalid search expression: missing )"), kind: "e" };
    });
    const batches: unknown[][] = [];
    const onItems = (items: unknown[]) => batches.push(items);
    await expect(host.invoke("search_project", { query: "Page" }, { onItems })).resolves.toEqual(
      hits,
    );
    expect(batches.length).toBeGreaterThan(1);
    expect(batches.flat()).toEqual(hits);
    batches.length = 0;
    await expect(host.invoke("read_project_file", {}, { onItems })).resolves.toBe(
      JSON.stringify(hits),
    );
    await expect(host.invoke("search_project_bad", {}, { onItems })).rejects.toBe(
      "Invalid search expression: missing )",
    );
    expect(batches).toEqual([]);
  });

  it("reads an answer written while it is made, and the failure it may end with", async () => {
    const hits = Array.from({ length: 5_000 }, (_, index) => ({
      relative_path: `lib/page_${index}.dart`,
      line_text: `final title = 'Page ${index}'; // \u0000 written escaped`,
    }));
    const failure = 'Search expression failed on lib/"b".dart: match limit exceeded';
    const { host } = fakeHost((_, args) => ({
      held:
        (args as { query: string }).query === "fails"
          ? `${JSON.stringify(hits).slice(0, -1)}\u0000${JSON.stringify(failure)}`
          : JSON.stringify(hits),
      kind: "s",
    }));
    for (const inBatches of [true, false]) {
      const batches: unknown[][] = [];
      const options = inBatches ? { onItems: (items: unknown[]) => batches.push(items) } : {};
      await expect(host.invoke("search_project", { query: "Page" }, options)).resolves.toEqual(
        hits,
      );
      expect(batches.flat()).toEqual(inBatches ? hits : []);
      await expect(host.invoke("search_project", { query: "fails" }, options)).rejects.toBe(
        failure,
      );
    }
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
      heldAnswers: "halbor://localhost/__answer/",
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
    const { host, messages, acknowledgements } = fakeHost();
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
    const { host, messages } = fakeHost();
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
