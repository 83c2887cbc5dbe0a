import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { SearchMatch } from "../../bridge";
import { installFakeHost } from "../../test/fakeHost";
import type { FakeHost } from "../../test/fakeHost";
import { PageDialogHost } from "../dialog";

import { SearchPanel, searchReplaceEvent } from "./SearchPanel";
import { useProjectSearch } from "./useProjectSearch";

const project = "/home/dev/shop_app";

function match(relative: string, line: number, text: string, count = 1): SearchMatch {
  return {
    file_path: `${project}/${relative}`,
    relative_path: relative,
    line_number: line,
    line_text: text,
    match_count: count,
  };
}

const answer = [
  match("lib/main.dart", 12, "  foo(); // foo", 2),
  match("lib/main.dart", 40, "foo"),
  match("test/a_test.dart", 7, ""),
];

function Harness({
  projectPath = project,
  onOpen = () => {},
}: {
  projectPath?: string | null;
  onOpen?: (match: SearchMatch) => void;
}) {
  const search = useProjectSearch(projectPath);
  return <SearchPanel search={search} projectPath={projectPath} openSearchResult={onOpen} />;
}

let fake: FakeHost;
const callsOf = (command: string) =>
  fake.calls.filter((call) => call.command === command).map((call) => call.args);

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  fake = installFakeHost();
  fake.answer("search_project", () => answer);
});
afterEach(() => {
  vi.useRealTimers();
});

const user = () => userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
const settle = () => act(async () => vi.advanceTimersByTimeAsync(250));

describe("SearchPanel", () => {
  it("searches once, 250 ms after the last key, and shows hits grouped by file", async () => {
    const typist = user();
    render(<Harness />);
    const input = screen.getByRole("textbox", { name: "Search project" });
    expect(input).toHaveFocus();
    await typist.type(input, "foo");
    expect(callsOf("search_project")).toEqual([]);
    await settle();
    expect(callsOf("search_project")).toEqual([
      {
        projectPath: project,
        query: "foo",
        caseSensitive: false,
        regex: false,
        wholeWord: false,
        filesToInclude: "",
        filesToExclude: "",
      },
    ]);

    expect(screen.getByText("4 results in 2 files")).toBeInTheDocument();
    const headers = screen.getAllByRole("button", { expanded: true });
    expect(headers.map((header) => header.getAttribute("title"))).toEqual([
      "lib/main.dart",
      "test/a_test.dart",
    ]);
    expect(within(headers[0]).getByText("3")).toBeInTheDocument();
    const line = screen.getByText("12").closest("button");
    expect(line).not.toBeNull();
    const marks = line?.querySelectorAll("mark.search-match") ?? [];
    expect([...marks].map((mark) => mark.textContent)).toEqual(["foo", "foo"]);
    expect(line).toHaveTextContent("foo(); // foo");
  });

  it("sends the options and filters and collapses a file's group", async () => {
    const typist = user();
    render(<Harness />);
    await typist.click(screen.getByRole("button", { name: "Match Case" }));
    await typist.click(screen.getByRole("button", { name: "Use Regular Expression" }));
    expect(screen.getByRole("button", { name: "Match Case" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    await typist.click(screen.getByRole("button", { name: "Show file filters" }));
    await typist.type(screen.getByPlaceholderText("e.g. src/**/*.ts, *.tsx"), "lib/**");
    await typist.type(screen.getByPlaceholderText("e.g. **/node_modules/**"), "*.g.dart");
    await typist.type(screen.getByRole("textbox", { name: "Search project" }), "fo+");
    await settle();
    expect(callsOf("search_project")).toEqual([
      {
        projectPath: project,
        query: "fo+",
        caseSensitive: true,
        regex: true,
        wholeWord: false,
        filesToInclude: "lib/**",
        filesToExclude: "*.g.dart",
      },
    ]);

    await typist.click(screen.getByTitle("lib/main.dart"));
    expect(screen.getByTitle("lib/main.dart")).toHaveAttribute("aria-expanded", "false");
    expect(screen.queryByText("40")).toBeNull();
    expect(screen.getByText("7")).toBeInTheDocument();
  });

  it("shows No results for a blank query without calling the back end", async () => {
    const typist = user();
    render(<Harness />);
    await typist.type(screen.getByRole("textbox", { name: "Search project" }), "   ");
    await settle();
    expect(screen.getByText("No results")).toBeInTheDocument();
    expect(callsOf("search_project")).toEqual([]);
  });

  it("shows the back end's error and drops the earlier results", async () => {
    const typist = user();
    render(<Harness />);
    const input = screen.getByRole("textbox", { name: "Search project" });
    await typist.type(input, "foo");
    await settle();
    expect(screen.getByText("4 results in 2 files")).toBeInTheDocument();

    fake.answer("search_project", () => {
      throw new Error("regex parse error: unclosed group");
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await typist.clear(input);
    await typist.click(screen.getByRole("button", { name: "Use Regular Expression" }));
    await typist.type(input, "(");
    await settle();
    expect(screen.getByText("regex parse error: unclosed group")).toBeInTheDocument();
    expect(screen.queryByTitle("lib/main.dart")).toBeNull();
    expect(screen.queryByText("No results")).toBeNull();
  });

  it("opens a hit through the shell", async () => {
    const typist = user();
    const onOpen = vi.fn();
    render(<Harness onOpen={onOpen} />);
    await typist.type(screen.getByRole("textbox", { name: "Search project" }), "foo");
    await settle();
    await typist.click(screen.getByText("40"));
    expect(onOpen).toHaveBeenCalledWith(answer[1]);
  });

  it("asks before Replace All and searches again afterwards", async () => {
    const typist = user();
    fake.answer("replace_in_project", () => []);
    render(
      <>
        <Harness />
        <PageDialogHost />
      </>,
    );
    await typist.type(screen.getByRole("textbox", { name: "Search project" }), "foo");
    await settle();
    await typist.click(screen.getByRole("button", { name: "Show Replace" }));
    const replaceInput = screen.getByRole("textbox", { name: "Replace with" });
    expect(replaceInput).toHaveFocus();
    await typist.type(replaceInput, "bar");

    await typist.click(screen.getByRole("button", { name: "Replace All" }));
    const question = within(screen.getByRole("dialog", { name: "Replace All" }));
    expect(question.getByText("Replace all 4 matches in 2 files?")).toBeInTheDocument();
    await typist.click(question.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(callsOf("replace_in_project")).toEqual([]);

    await typist.click(screen.getByRole("button", { name: "Replace All" }));
    await typist.keyboard("{Enter}");
    await waitFor(() => expect(callsOf("replace_in_project")).toHaveLength(1));
    expect(callsOf("replace_in_project")).toEqual([
      {
        projectPath: project,
        query: "foo",
        replacement: "bar",
        caseSensitive: false,
        regex: false,
        wholeWord: false,
        filesToInclude: "",
        filesToExclude: "",
      },
    ]);
    await waitFor(() => expect(callsOf("search_project")).toHaveLength(2));
    expect(await screen.findByText("4 results in 2 files")).toBeInTheDocument();
  });

  it("shows a replace failure in its own line", async () => {
    const typist = user();
    fake.answer("replace_in_project", () => {
      throw new Error("Failed to write file: Permission denied (os error 13)");
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <>
        <Harness />
        <PageDialogHost />
      </>,
    );
    await typist.type(screen.getByRole("textbox", { name: "Search project" }), "foo");
    await settle();
    await typist.click(screen.getByRole("button", { name: "Show Replace" }));
    await typist.click(screen.getByRole("button", { name: "Replace All" }));
    await typist.click(
      within(screen.getByRole("dialog")).getByRole("button", { name: "Replace All" }),
    );
    expect(
      await screen.findByText("Failed to write file: Permission denied (os error 13)"),
    ).toBeInTheDocument();
    expect(screen.getByText("4 results in 2 files")).toBeInTheDocument();
  });

  it("opens the replace row on the document's replace event, the keyboard in its field before any query", async () => {
    render(<Harness />);
    expect(screen.queryByRole("textbox", { name: "Replace with" })).toBeNull();
    act(() => {
      document.dispatchEvent(new Event(searchReplaceEvent));
    });
    expect(screen.getByRole("button", { name: "Hide Replace" })).toHaveAttribute(
      "aria-expanded",
      "true",
    );
    expect(screen.getByRole("textbox", { name: "Replace with" })).toHaveFocus();
    expect(screen.getByRole("button", { name: "Replace All" })).toBeDisabled();
  });

  it("says it is searching from the first key on, not No results, until the answer", async () => {
    const typist = user();
    let release: (matches: SearchMatch[]) => void = () => {};
    fake.answer("search_project", () => new Promise<SearchMatch[]>((done) => (release = done)));
    render(<Harness />);
    const input = screen.getByRole("textbox", { name: "Search project" });
    await typist.type(input, "zz");
    // Still inside the wait before the search runs.
    expect(callsOf("search_project")).toEqual([]);
    expect(screen.getByText("Searching...")).toBeInTheDocument();
    expect(screen.queryByText("No results")).toBeNull();
    await settle();
    expect(screen.getByText("Searching...")).toBeInTheDocument();
    await act(async () => release([]));
    expect(screen.getByText("No results")).toBeInTheDocument();
    expect(screen.queryByText("Searching...")).toBeNull();

    // A changed option is a new search: under way again at once.
    await typist.click(screen.getByRole("button", { name: "Match Case" }));
    expect(screen.getByText("Searching...")).toBeInTheDocument();
    expect(screen.queryByText("No results")).toBeNull();
  });

  it("lists the first hits of a large answer while the rest is on its way", async () => {
    const hits = (file: number) =>
      Array.from({ length: 4 }, (_, line) => match(`lib/part_${file}.dart`, line + 1, `x${file}`));
    let finish: (matches: SearchMatch[]) => void = () => {};
    let handOut: (items: SearchMatch[]) => void = () => {};
    fake.answer("search_project", (_command, _args, options) => {
      handOut = (items) => options.onItems?.(items);
      return new Promise<SearchMatch[]>((done) => (finish = done));
    });
    const { container } = render(<Harness />);
    await user().type(screen.getByRole("textbox", { name: "Search project" }), "x");
    await settle();
    const headers = () =>
      [...container.querySelectorAll(".search-file-header")].map((header) => header.textContent);

    // The first batch ends inside a file; the next goes on with that file.
    const first = [...hits(0), ...hits(1).slice(0, 1)];
    const rest = [...hits(1).slice(1), ...hits(2)];
    await act(async () => handOut(first));
    expect(screen.getByText("Searching...")).toBeInTheDocument();
    expect(headers()).toEqual(["lib/part_0.dart4", "lib/part_1.dart1"]);
    await act(async () => {
      handOut(rest);
      await vi.advanceTimersByTimeAsync(250);
    });
    await act(async () => finish([...first, ...rest]));
    expect(screen.queryByText("Searching...")).toBeNull();
    expect(screen.getByText("12 results in 3 files")).toBeInTheDocument();
    expect(headers()).toEqual(["lib/part_0.dart4", "lib/part_1.dart4", "lib/part_2.dart4"]);
  });

  it("keeps the replace field closed to typing without a project", () => {
    render(<Harness projectPath={null} />);
    act(() => {
      document.dispatchEvent(new Event(searchReplaceEvent));
    });
    expect(screen.getByRole("textbox", { name: "Replace with" })).toBeDisabled();
  });

  it("draws only the hits in view of a very large answer, and more as it scrolls", async () => {
    const many: SearchMatch[] = [];
    for (let file = 0; file < 200; file += 1) {
      for (let line = 1; line <= 500; line += 1) {
        many.push(match(`lib/part_${file}.dart`, line, `x${file}:${line}`));
      }
    }
    fake.answer("search_project", () => many);
    const onOpen = vi.fn();
    const { container } = render(<Harness onOpen={onOpen} />);
    await user().type(screen.getByRole("textbox", { name: "Search project" }), "x");
    await settle();

    expect(screen.getByText("100000 results in 200 files")).toBeInTheDocument();
    const list = container.querySelector(".search-results");
    expect(list).not.toBeNull();
    const drawn = () => list?.querySelectorAll("button").length ?? 0;
    const shows = (text: string) =>
      [...(list?.querySelectorAll(".search-line-text") ?? [])].some(
        (line) => line.textContent === text,
      );
    expect(drawn()).toBeGreaterThan(10);
    expect(drawn()).toBeLessThan(200);
    expect(shows("x0:1")).toBe(true);
    expect(shows("x150:250")).toBe(false);

    // Row 150 * 501 + 250 of the list: 150 earlier files, each a header and 500 hits.
    const top = 150 * (26 + 500 * 24) + 26 + 249 * 24;
    act(() => {
      if (list) {
        list.scrollTop = top;
        fireEvent.scroll(list);
      }
    });
    expect(shows("x150:250")).toBe(true);
    expect(shows("x0:1")).toBe(false);
    expect(drawn()).toBeLessThan(200);
    const hit = [...(list?.querySelectorAll(".search-result-line") ?? [])].find(
      (line) => line.textContent === "250x150:250",
    );
    expect(hit).toBeDefined();
    await user().click(hit as HTMLElement);
    expect(onOpen).toHaveBeenCalledWith(many[150 * 500 + 249]);
  });

  it("drops the shown answer as soon as a newer search starts", async () => {
    const typist = user();
    let release: (matches: SearchMatch[]) => void = () => {};
    render(<Harness />);
    const input = screen.getByRole("textbox", { name: "Search project" });
    await typist.type(input, "foo");
    await settle();
    expect(screen.getByText("4 results in 2 files")).toBeInTheDocument();

    fake.answer("search_project", () => new Promise<SearchMatch[]>((done) => (release = done)));
    await typist.type(input, "d");
    await settle();
    expect(screen.getByText("Searching...")).toBeInTheDocument();
    expect(screen.queryByText("foo(); // foo")).toBeNull();
    await act(async () => release([match("lib/food.dart", 3, "food")]));
    expect(screen.getByText("1 result in 1 file")).toBeInTheDocument();
  });

  it("asks for a project first", async () => {
    const typist = user();
    render(<Harness projectPath={null} />);
    await typist.type(screen.getByRole("textbox", { name: "Search project" }), "foo");
    await settle();
    expect(screen.getByText("Open a project to search its files.")).toBeInTheDocument();
    expect(screen.queryByText("No results")).toBeNull();
    expect(callsOf("search_project")).toEqual([]);
  });

  it("drops the answer of a search that a later change superseded", async () => {
    const typist = user();
    const answers: ((results: SearchMatch[]) => void)[] = [];
    fake.answer(
      "search_project",
      () => new Promise<SearchMatch[]>((resolve) => answers.push(resolve)),
    );
    render(<Harness />);
    const input = screen.getByRole("textbox", { name: "Search project" });
    await typist.type(input, "fo");
    await settle();
    await typist.type(input, "o");
    await settle();
    expect(callsOf("search_project").map((args) => (args as { query: string }).query)).toEqual([
      "fo",
      "foo",
    ]);
    await act(async () => answers[1]([match("lib/new.dart", 3, "foo")]));
    await act(async () => answers[0]([match("lib/old.dart", 1, "fo")]));
    expect(screen.getByText("1 result in 1 file")).toBeInTheDocument();
    expect(screen.getByTitle("lib/new.dart")).toBeInTheDocument();
    expect(screen.queryByTitle("lib/old.dart")).toBeNull();
  });
});
