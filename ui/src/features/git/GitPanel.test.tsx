import { act, render, renderHook, screen, waitFor, within } from "@testing-library/react";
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

// What git commit prints when no name and email are configured.
const noIdentity = `Author identity unknown

*** Please tell me who you are.

Run

  git config --global user.email "you@example.com"
  git config --global user.name "Your Name"

to set your account's default identity.
Omit --global to set the identity only in this repository.

fatal: unable to auto-detect email address (got 'dev@workstation.(none)')`;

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

  // Each row as the user reads it: a group label, or the letter, the path and the buttons.
  const shownRows = () =>
    [...document.querySelectorAll(".git-changes .windowed-list-content > *")].map((row) =>
      row.classList.contains("git-change")
        ? [
            row.querySelector(".git-change-status")?.textContent,
            row.querySelector(".git-change-path")?.getAttribute("title"),
            [...row.querySelectorAll("button")].map((button) => button.title).join(","),
          ].join(" ")
        : row.textContent,
    );

  it.each([
    {
      name: "staged, unstaged and both apart",
      changes: [
        change("lib/staged.dart", "M "),
        change("lib/unstaged.dart", " M"),
        change("lib/both.dart", "MM"),
      ],
      rows: [
        "Staged Changes (2)",
        "M lib/staged.dart Unstage",
        "M lib/both.dart Unstage",
        "Changes (2)",
        "M lib/unstaged.dart Stage,Discard",
        "M lib/both.dart Stage,Discard",
      ],
    },
    {
      name: "an added file edited again, a staged deletion, a rename",
      changes: [
        change("lib/cart_page.dart", "AM"),
        change("lib/legacy.dart", "D "),
        change("lib/old_name.dart -> lib/new_name.dart", "R "),
      ],
      rows: [
        "Staged Changes (3)",
        "A lib/cart_page.dart Unstage",
        "D lib/legacy.dart Unstage",
        "R lib/old_name.dart -> lib/new_name.dart Unstage",
        "Changes (1)",
        "M lib/cart_page.dart Stage,Discard",
      ],
    },
    {
      name: "untracked and conflicted files only among the changes",
      changes: [change("lib/notes.md", "??"), change("pubspec.yaml", "UU")],
      rows: ["Changes (2)", "?? lib/notes.md Stage,Discard", "UU pubspec.yaml Stage,Discard"],
    },
    {
      name: "everything staged",
      changes: [change("lib/main.dart", "M ")],
      rows: ["Staged Changes (1)", "M lib/main.dart Unstage"],
    },
  ])("lists $name", async ({ changes, rows }) => {
    status = repo(changes);
    render(<Harness />);
    await waitFor(() => expect(shownRows()).toEqual(rows));
  });

  it("moves a row to the staged changes when it is staged, and back when unstaged", async () => {
    status = repo([change("lib/main.dart", " M"), change("README.md", " M")]);
    fake.answer("git_stage", () => {
      status = repo([change("lib/main.dart", "M "), change("README.md", " M")]);
      return "File staged";
    });
    fake.answer("git_unstage", () => {
      status = repo([change("lib/main.dart", " M"), change("README.md", " M")]);
      return "File unstaged";
    });
    render(<Harness />);
    await waitFor(() =>
      expect(shownRows()).toEqual([
        "Changes (2)",
        "M lib/main.dart Stage,Discard",
        "M README.md Stage,Discard",
      ]),
    );
    const row = (path: string) => screen.getByTitle(path).closest(".git-change") as HTMLElement;
    await userEvent.click(within(row("lib/main.dart")).getByRole("button", { name: "Stage" }));
    await waitFor(() =>
      expect(shownRows()).toEqual([
        "Staged Changes (1)",
        "M lib/main.dart Unstage",
        "Changes (1)",
        "M README.md Stage,Discard",
      ]),
    );
    await userEvent.click(within(row("lib/main.dart")).getByRole("button", { name: "Unstage" }));
    await waitFor(() => expect(shownRows()[0]).toBe("Changes (2)"));
    expect(commands()).toEqual([
      "git_status",
      "git_stage",
      "git_status",
      "git_unstage",
      "git_status",
    ]);
    expect(fake.calls[1].args).toEqual({ projectPath: project, filePath: "lib/main.dart" });
    expect(fake.calls[3].args).toEqual({ projectPath: project, filePath: "lib/main.dart" });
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

  it("shows a failed push and a failed commit in Git's words above the unchanged changes", async () => {
    fake.answer("git_push", () => {
      throw new Error("fatal: No configured push destination.");
    });
    fake.answer("git_commit", () => {
      throw new Error(noIdentity);
    });
    render(<Harness />);
    await screen.findByText("notes.txt");
    await userEvent.click(screen.getByRole("button", { name: "Push" }));
    expect(await screen.findByText("fatal: No configured push destination.")).toBeInTheDocument();
    expect(screen.getByText("notes.txt")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Clone Repository" })).toBeNull();

    await userEvent.type(screen.getByRole("textbox", { name: "Commit message" }), "Try");
    await userEvent.click(screen.getByRole("button", { name: "Commit" }));
    await waitFor(() => expect(document.querySelector(".git-error")?.textContent).toBe(noIdentity));
    expect(screen.queryByRole("button", { name: "Clone Repository" })).toBeNull();
    expect(screen.getByText("notes.txt")).toBeInTheDocument();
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
  it.each([
    {
      act: "a discard",
      command: "git_discard",
      file: "lib/main.dart",
      heard: [[["lib/main.dart"]]],
    },
    { act: "a pull", command: "git_pull", file: null, heard: [[null]] },
    { act: "a stage", command: "git_stage", file: "lib/main.dart", heard: [] },
    { act: "a push", command: "git_push", file: null, heard: [] },
    { act: "a failed discard", command: "git_discard", file: "gone.dart", heard: [] },
  ] as const)("tells which files $act rewrote", async ({ command, file, heard }) => {
    fake.answer(command, (_command, args) => {
      if ((args as { filePath?: string }).filePath === "gone.dart") {
        throw new Error("Failed to resolve project file: No such file or directory (os error 2)");
      }
      return "ok";
    });
    const onFilesChanged = vi.fn();
    const { result } = renderHook(() => useSourceControl(project, false, onFilesChanged));
    await act(() =>
      file === null
        ? result.current.runRemoteGitAction(command as "git_pull" | "git_push")
        : result.current.runGitAction(command as "git_discard" | "git_stage", file),
    );
    expect(onFilesChanged.mock.calls).toEqual(heard);
  });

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
