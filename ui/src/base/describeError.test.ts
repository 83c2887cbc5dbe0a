import { describe, expect, it } from "vitest";

import { describeError } from "./describeError";

class Failure extends Error {
  constructor() {
    super("Failed to read file: No such file or directory (os error 2)");
  }
}

const cyclic: Record<string, unknown> = { name: "loop" };
cyclic.self = cyclic;

describe("describeError", () => {
  it.each<[string, unknown, string]>([
    [
      "an error's message",
      new Failure(),
      "Failed to read file: No such file or directory (os error 2)",
    ],
    ["a text as it is", "Project path is not a directory.", "Project path is not a directory."],
    ["an object as JSON", { code: 5, reason: "busy" }, '{"code":5,"reason":"busy"}'],
    ["an object that JSON cannot write", cyclic, "[object Object]"],
    ["null", null, "null"],
    ["a number", 42, "42"],
  ])("gives %s", (_name, error, expected) => {
    expect(describeError(error)).toBe(expected);
  });
});
