import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeHost } from "../../test/fakeHost";
import type { FakeHost } from "../../test/fakeHost";

import { CloneDialog } from "./CloneDialog";
import { HomePage } from "./HomePage";
import { useCloneDialog } from "./useCloneDialog";

function Harness({ openProject }: { openProject: (path: string) => void }) {
  const clone = useCloneDialog(openProject);
  return (
    <>
      <HomePage
        handleNewFile={() => {}}
        handleOpenProject={() => {}}
        handleCloneRepository={clone.openCloneDialog}
      />
      <CloneDialog clone={clone} />
    </>
  );
}

let fake: FakeHost;
const backEndCalls = () => fake.calls.filter((call) => !call.command.startsWith("plugin:"));

beforeEach(() => {
  fake = installFakeHost();
  fake.answer("plugin:dialog|open", () => "/home/dev/src");
});

async function openDialog() {
  await userEvent.click(screen.getByRole("button", { name: /Clone Repository/ }));
  return screen.getByRole("dialog", { name: "Clone Repository" });
}

describe("CloneDialog", () => {
  it("clones the trimmed URL into the chosen folder and opens the clone", async () => {
    fake.answer("git_clone", () => "/home/dev/src/samples");
    const openProject = vi.fn();
    render(<Harness openProject={openProject} />);
    await openDialog();
    const url = screen.getByRole("textbox", { name: "Repository URL" });
    expect(url).toHaveFocus();
    await userEvent.type(url, "  https://example.com/samples.git  ");
    await userEvent.click(screen.getByRole("button", { name: "Browse" }));
    expect(fake.calls[0]).toEqual({
      command: "plugin:dialog|open",
      args: {
        title: "Choose parent folder for cloned repository",
        directory: true,
        multiple: false,
      },
    });
    expect(await screen.findByDisplayValue("/home/dev/src")).toHaveAttribute("readonly");

    await userEvent.click(screen.getByRole("button", { name: "Clone" }));
    await waitFor(() => expect(openProject).toHaveBeenCalledWith("/home/dev/src/samples"));
    expect(backEndCalls()).toEqual([
      {
        command: "git_clone",
        args: { repositoryUrl: "https://example.com/samples.git", destination: "/home/dev/src" },
      },
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();

    await openDialog();
    expect(screen.getByRole("textbox", { name: "Repository URL" })).toHaveValue("");
    expect(screen.getByPlaceholderText("Choose a parent folder")).toHaveValue("");
  });

  it.each([
    ["an empty URL", "   ", true],
    ["no destination", "https://example.com/a.git", false],
  ])("with %s says what is missing and calls nothing", async (_name, text, browse) => {
    render(<Harness openProject={() => {}} />);
    await openDialog();
    await userEvent.type(screen.getByRole("textbox", { name: "Repository URL" }), text);
    if (browse) {
      await userEvent.click(screen.getByRole("button", { name: "Browse" }));
      await screen.findByDisplayValue("/home/dev/src");
    }
    await userEvent.click(screen.getByRole("button", { name: "Clone" }));
    expect(
      screen.getByText("Enter a repository URL and choose a destination folder."),
    ).toBeInTheDocument();
    expect(backEndCalls()).toEqual([]);
  });

  it("shows Git's failure, keeps the inputs, and drops the error when reopened", async () => {
    let fail: (reason: unknown) => void = () => {};
    fake.answer("git_clone", () => new Promise((_resolve, reject) => (fail = reject)));
    render(<Harness openProject={() => {}} />);
    await openDialog();
    await userEvent.type(
      screen.getByRole("textbox", { name: "Repository URL" }),
      "https://x/a.git",
    );
    await userEvent.click(screen.getByRole("button", { name: "Browse" }));
    await screen.findByDisplayValue("/home/dev/src");
    await userEvent.click(screen.getByRole("button", { name: "Clone" }));
    expect(screen.getByRole("button", { name: "Cloning..." })).toBeDisabled();
    fail("fatal: repository 'https://x/a.git/' not found");
    expect(
      await screen.findByText("fatal: repository 'https://x/a.git/' not found"),
    ).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Clone" })).toBeEnabled();

    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await openDialog();
    expect(screen.getByRole("textbox", { name: "Repository URL" })).toHaveValue("https://x/a.git");
    expect(screen.getByDisplayValue("/home/dev/src")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("closes by the close button and by the backdrop, not by a click inside", async () => {
    render(<Harness openProject={() => {}} />);
    await userEvent.click(await openDialog());
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await openDialog();
    await userEvent.click(document.querySelector(".modal-backdrop") as HTMLElement);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("HomePage", () => {
  it("offers the three ways to begin", async () => {
    const newFile = vi.fn();
    const openProject = vi.fn();
    const clone = vi.fn();
    render(
      <HomePage
        handleNewFile={newFile}
        handleOpenProject={openProject}
        handleCloneRepository={clone}
      />,
    );
    expect(
      screen.getByRole("heading", { name: "Build without the setup headache." }),
    ).toBeVisible();
    const cards = [...document.querySelectorAll(".quick-card")];
    expect(cards.map((card) => card.textContent)).toEqual([
      "New FileCreate an untitled file",
      "Clone RepositoryClone a project from Git",
      "Open ProjectOpen an existing local project",
    ]);
    for (const card of cards) {
      await userEvent.click(card);
    }
    await userEvent.click(screen.getAllByRole("button", { name: "New File" })[0]);
    expect(newFile).toHaveBeenCalledTimes(2);
    expect(clone).toHaveBeenCalledOnce();
    expect(openProject).toHaveBeenCalledOnce();
  });
});
