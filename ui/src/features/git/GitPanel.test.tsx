import { render, renderHook, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

import type { GitStatus } from "../../bridge";
import { installFakeHost } from "../../test/fakeHost";
import type { FakeHost } from "../../test/fakeHost";

import { GitPanel } from "./GitPanel";
import { useSourceControl } from "./useSourceControl";

const project = "/home/dev/shop_app";

function repo(changes: GitStatus["changes"], branch: string | null = "main"): GitStatus {
  return { available: true, is_repo: true, branch, changes, message: null };
}

function Harness({
  projectPath = project,
  onClone = () => {},
}: {
  projectPath?: string | null;
  onClone?: () => void;
}) {
  const git = useSourceControl(projectPath, true);
  return <GitPanel git={git} projectPath={projectPath} openCloneDialog={onClone} />;
}

let fake: FakeHost;
let status: GitStatus;
const commands = () => fake.calls.map((call) => call.command);

beforeEach(() => {
  fake = installFakeHost();
  status = repo([
    { path: "lib/main.dart", status: "M" },
    { path: "notes.txt", status: "" },
  ]);
  fake.answer("git_status", () => status);
});

describe("GitPanel", () => {
  it("loads the status when shown: branch, changes in order, an empty status as M", async () => {
    render(<Harness />);
    expect(await screen.findByText("Branch: main")).toBeInTheDocument();
    expect(screen.getByText("Changes (2)")).toBeInTheDocument();
    const rows = document.querySelectorAll(".git-change");
    expect([...rows].map((row) => row.textContent)).toEqual(["Mlib/main.dart", "Mnotes.txt"]);
    expect(fake.calls).toEqual([{ command: "git_status", args: { projectPath: project } }]);
  });

  it("offers Initialize Repository for a folder that is not a repository", async () => {
    status = { available: true, is_repo: false, branch: null, changes: [], message: null };
    fake.answer("git_init", () => {
      status = repo([{ path: "pubspec.yaml", status: "??" }], "master");
      return "Initialized Git repository.";
    });
    render(<Harness />);
    expect(await screen.findByText("This project is not a Git repository.")).toBeInTheDocument();
    expect(screen.getByText("Git")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Initialize Repository" }));
    expect(await screen.findByText("pubspec.yaml")).toBeInTheDocument();
    expect(screen.getByText("Branch: master")).toBeInTheDocument();
    expect(commands()).toEqual(["git_status", "git_init", "git_status"]);
  });

  it.each([
    ["Stage", "git_stage"],
    ["Unstage", "git_unstage"],
  ])("%s runs %s on the row's path and reloads", async (name, command) => {
    fake.answer(command, () => "ok");
    render(<Harness />);
    await screen.findByText("notes.txt");
    const row = screen.getByText("notes.txt").closest(".git-change") as HTMLElement;
    await userEvent.click(within(row).getByRole("button", { name }));
    await waitFor(() => expect(commands()).toEqual(["git_status", command, "git_status"]));
    expect(fake.calls[1].args).toEqual({ projectPath: project, filePath: "notes.txt" });
  });

  it("discards only after OK", async () => {
    fake.answer("git_discard", () => "Discarded");
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    render(<Harness />);
    await screen.findByText("lib/main.dart");
    const row = screen.getByText("lib/main.dart").closest(".git-change") as HTMLElement;
    await userEvent.click(within(row).getByRole("button", { name: "Discard" }));
    expect(confirm).toHaveBeenCalledWith("Discard changes to lib/main.dart?");
    expect(commands()).toEqual(["git_status"]);

    confirm.mockReturnValue(true);
    await userEvent.click(within(row).getByRole("button", { name: "Discard" }));
    await waitFor(() => expect(commands()).toEqual(["git_status", "git_discard", "git_status"]));
  });

  it("commits the trimmed message, empties it and reloads", async () => {
    fake.answer("git_commit", () => {
      status = repo([]);
      return "[main 1a2b3c4] Fix";
    });
    render(<Harness />);
    const input = await screen.findByRole("textbox", { name: "Commit message" });
    await userEvent.type(input, "   ");
    expect(screen.getByRole("button", { name: "Commit" })).toBeDisabled();
    await userEvent.type(input, "Fix the title  ");
    await userEvent.click(screen.getByRole("button", { name: "Commit" }));
    expect(await screen.findByText("Working tree clean")).toBeInTheDocument();
    expect(fake.calls[1]).toEqual({
      command: "git_commit",
      args: { projectPath: project, message: "Fix the title" },
    });
    expect(input).toHaveValue("");
    expect(screen.getByText("Changes")).toBeInTheDocument();
  });

  it("shows a failed push above the unchanged changes, keeps a failed commit's message", async () => {
    fake.answer("git_push", () => {
      throw new Error("fatal: No configured push destination.");
    });
    fake.answer("git_commit", () => {
      throw new Error("nothing to commit");
    });
    render(<Harness />);
    await screen.findByText("notes.txt");
    await userEvent.click(screen.getByRole("button", { name: "Push" }));
    expect(await screen.findByText("fatal: No configured push destination.")).toBeInTheDocument();
    expect(screen.getByText("notes.txt")).toBeInTheDocument();

    await userEvent.type(screen.getByRole("textbox", { name: "Commit message" }), "Try");
    await userEvent.click(screen.getByRole("button", { name: "Commit" }));
    expect(await screen.findByText("nothing to commit")).toBeInTheDocument();
    expect(screen.getByRole("textbox", { name: "Commit message" })).toHaveValue("Try");
    expect(commands()).toEqual(["git_status", "git_push", "git_commit"]);
  });

  it("replaces the repository view by the error when the status fails to load", async () => {
    const onClone = vi.fn();
    render(<Harness onClone={onClone} />);
    await screen.findByText("notes.txt");
    fake.answer("git_status", () => {
      throw new Error("Project path is not a directory.");
    });
    await userEvent.click(screen.getByRole("button", { name: "Refresh Git status" }));
    expect(await screen.findByText("Project path is not a directory.")).toBeInTheDocument();
    expect(screen.queryByText("notes.txt")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Clone Repository" }));
    expect(onClone).toHaveBeenCalledOnce();
  });

  it("without a project asks for a clone and calls nothing", async () => {
    render(<Harness projectPath={null} />);
    expect(
      screen.getByText("No project is open. Clone a repository to get started."),
    ).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Clone Repository" })).toBeInTheDocument();
    expect(fake.calls).toEqual([]);
  });
});

describe("useSourceControl", () => {
  it("reloads when the panel is selected and when the project changes while it is", async () => {
    const { rerender } = renderHook(
      ({ path, selected }: { path: string | null; selected: boolean }) =>
        useSourceControl(path, selected),
      { initialProps: { path: project, selected: false } },
    );
    rerender({ path: "/home/dev/other", selected: false });
    expect(fake.calls).toEqual([]);
    rerender({ path: "/home/dev/other", selected: true });
    rerender({ path: project, selected: true });
    await waitFor(() =>
      expect(fake.calls.map((call) => call.args)).toEqual([
        { projectPath: "/home/dev/other" },
        { projectPath: project },
      ]),
    );
  });
});
