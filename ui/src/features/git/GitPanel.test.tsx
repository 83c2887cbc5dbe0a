import { render, renderHook, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

import type { GitStatus } from "../../bridge";
import { installFakeHost } from "../../test/fakeHost";
import type { FakeHost } from "../../test/fakeHost";
import { PageDialogHost } from "../dialog";

import { GitPanel } from "./GitPanel";
import { useSourceControl } from "./useSourceControl";

const project = "/home/dev/shop_app";

function repo(changes: GitStatus["changes"], branch: string | null = "main"): GitStatus {
  return { available: true, is_repo: true, branch, changes, message: null };
}

// A change as git_status answers it for one porcelain line's two status columns.
function change(path: string, columns: string) {
  const [index, worktree] = [columns[0].trim(), columns[1].trim()];
  return { path, status: columns.trim(), index, worktree };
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
    change("lib/main.dart", " M"),
    { path: "notes.txt", status: "", index: "", worktree: "" },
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

  it("cuts a long path in its folders and keeps the file's name whole", async () => {
    status = repo([
      change("lib/ui/settings/app_settings_page.dart", " M"),
      change("pubspec.yaml", "M "),
    ]);
    render(<Harness />);
    const path = await screen.findByTitle("lib/ui/settings/app_settings_page.dart");
    expect(within(path).getByText("lib/ui/settings/")).toHaveClass("git-change-folder");
    expect(within(path).getByText("app_settings_page.dart")).toHaveClass("git-change-name");
    expect(within(screen.getByTitle("pubspec.yaml")).getByText("pubspec.yaml")).toHaveClass(
      "git-change-name",
    );
  });

  it("tells a staged change from an unstaged one", async () => {
    status = repo([
      change("lib/staged.dart", "M "),
      change("lib/unstaged.dart", " M"),
      change("lib/both.dart", "MM"),
      change("lib/renamed.dart", "R "),
      change("lib/new.dart", "??"),
    ]);
    render(<Harness />);
    await screen.findByTitle("lib/staged.dart");
    const shown = [...document.querySelectorAll(".git-change-status")].map((cell) => ({
      text: cell.textContent,
      title: cell.getAttribute("title"),
      staged: cell.querySelector(".git-change-staged")?.textContent ?? null,
      unstaged: cell.querySelector(".git-change-unstaged")?.textContent ?? null,
    }));
    expect(shown).toEqual([
      { text: "M", title: "Staged", staged: "M", unstaged: null },
      { text: "M", title: "Not staged", staged: null, unstaged: "M" },
      {
        text: "MM",
        title: "Staged, with further changes not staged",
        staged: "M",
        unstaged: "M",
      },
      { text: "R", title: "Staged", staged: "R", unstaged: null },
      { text: "??", title: "Untracked", staged: null, unstaged: null },
    ]);
  });

  it("offers Initialize Repository for a folder that is not a repository", async () => {
    status = { available: true, is_repo: false, branch: null, changes: [], message: null };
    fake.answer("git_init", () => {
      status = repo([change("pubspec.yaml", "??")], "master");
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
    render(
      <>
        <Harness />
        <PageDialogHost />
      </>,
    );
    await screen.findByTitle("lib/main.dart");
    const row = screen.getByTitle("lib/main.dart").closest(".git-change") as HTMLElement;
    await userEvent.click(within(row).getByRole("button", { name: "Discard" }));
    const question = within(screen.getByRole("dialog", { name: "Discard Changes" }));
    expect(question.getByText("Discard changes to lib/main.dart?")).toBeInTheDocument();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(commands()).toEqual(["git_status"]);

    await userEvent.click(within(row).getByRole("button", { name: "Discard" }));
    await userEvent.click(
      within(screen.getByRole("dialog", { name: "Discard Changes" })).getByRole("button", {
        name: "Discard",
      }),
    );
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
  it("reloads after project files were written only while the panel is selected", async () => {
    const { result, rerender } = renderHook(
      ({ selected }: { selected: boolean }) => useSourceControl(project, selected),
      { initialProps: { selected: false } },
    );
    result.current.projectFilesChanged();
    expect(fake.calls).toEqual([]);
    rerender({ selected: true });
    await waitFor(() => expect(commands()).toEqual(["git_status"]));
    result.current.projectFilesChanged();
    await waitFor(() => expect(commands()).toEqual(["git_status", "git_status"]));
  });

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
