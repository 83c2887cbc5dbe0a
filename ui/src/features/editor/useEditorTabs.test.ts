import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { installFakeHost } from "../../test/fakeHost";
import type { FakeHost } from "../../test/fakeHost";
import { answerPageDialogs } from "../../test/pageDialogAnswers";

import type { EditorTab } from "./editorPaths";
import { useEditorTabs } from "./useEditorTabs";

const project = "/home/ann/app";

function setup(files: Record<string, string> = {}, projectPath: string | null = project) {
  vi.spyOn(console, "log").mockImplementation(() => {});
  const fake = installFakeHost();
  const disk = new Map(Object.entries(files));
  fake.answer("read_project_file", (_command, args) => {
    const { filePath } = args as { filePath: string };
    const text = disk.get(filePath);
    if (text === undefined) {
      throw new Error("File does not exist.");
    }
    return text;
  });
  fake.answer("write_project_file", (_command, args) => {
    const { filePath, content } = args as { filePath: string; content: string };
    disk.set(filePath, content);
    return null;
  });
  const saveAnswers: (string | null)[] = [];
  fake.answer("plugin:dialog|save", () => saveAnswers.shift() ?? null);
  const setCurrentView = vi.fn();
  const hook = renderHook(() => useEditorTabs({ projectPath, setCurrentView }));
  return { fake, disk, saveAnswers, setCurrentView, hook, tabs: () => hook.result.current };
}

function calls(fake: FakeHost, command: string) {
  return fake.calls.filter((call) => call.command === command).map((call) => call.args);
}

async function run(action: () => unknown) {
  await act(async () => {
    await action();
  });
}

function summary(tabs: EditorTab[]) {
  return tabs.map(({ path, name, dirty }) => ({ path, name, dirty }));
}

describe("useEditorTabs", () => {
  it("numbers new files from 1 and never reuses a number", async () => {
    const { tabs, setCurrentView } = setup();
    await run(() => tabs().handleNewFile());
    await run(() => tabs().handleNewFile());
    expect(tabs().openTabs.map((tab) => tab.name)).toEqual(["Untitled-1", "Untitled-2"]);
    expect(tabs().openTabs[1].path).toMatch(/^untitled:2:\d+$/);
    expect(tabs().activeTab).toBe(tabs().openTabs[1].path);
    expect(setCurrentView).toHaveBeenCalledWith("workspace");
    for (const tab of [...tabs().openTabs]) {
      await run(() => tabs().handleCloseTab(tab.path));
    }
    await run(() => tabs().handleNewFile());
    expect(tabs().openTabs.map((tab) => tab.name)).toEqual(["Untitled-3"]);
  });

  it("opens a project file once, marks edits dirty and saves the bytes to its path", async () => {
    const { tabs, fake, disk } = setup({ "/home/ann/app/lib/main.dart": "void main() {}\n" });
    await run(() => tabs().openProjectFileInEditor("/home/ann/app/lib/main.dart"));
    await run(() => tabs().openProjectFileInEditor("/home/ann/app/lib/main.dart"));
    expect(calls(fake, "read_project_file")).toEqual([
      { projectPath: project, filePath: "/home/ann/app/lib/main.dart" },
    ]);
    expect(summary(tabs().openTabs)).toEqual([
      { path: "/home/ann/app/lib/main.dart", name: "main.dart", dirty: false },
    ]);

    await run(() => tabs().handleEditorChange("void main() { run(); }\n"));
    expect(tabs().activeEditorTab?.dirty).toBe(true);
    await run(() => tabs().handleSaveFile());
    expect(disk.get("/home/ann/app/lib/main.dart")).toBe("void main() { run(); }\n");
    expect(tabs().activeEditorTab).toMatchObject({
      dirty: false,
      content: "void main() { run(); }\n",
    });
    expect(tabs().isSaving).toBe(false);
  });

  it("opens nothing without a project and gives a file that cannot be read no tab", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { tabs, fake } = setup({}, null);
    await run(() => tabs().openProjectFileInEditor("/x/a.txt"));
    expect(error).toHaveBeenCalledWith("Cannot open project file: projectPath is missing");
    expect(calls(fake, "read_project_file")).toEqual([]);

    const withProject = setup();
    const answers = answerPageDialogs(true);
    await run(() => withProject.tabs().openProjectFileInEditor("/home/ann/app/missing.txt"));
    answers.stop();
    expect(answers.asked).toEqual([expect.stringMatching(/^missing\.txt: /)]);
    expect(withProject.tabs().openTabs).toEqual([]);
    expect(error).toHaveBeenCalledWith(
      "Failed to open project file:",
      "/home/ann/app/missing.txt",
      expect.anything(),
    );
  });

  it("saves an untitled tab through the dialog in the project's folder, as a path relative to the project, then to its absolute path", async () => {
    const { tabs, fake, disk, saveAnswers } = setup();
    await run(() => tabs().handleNewFile());
    await run(() => tabs().handleEditorChange("a"));
    saveAnswers.push("/home/ann/app/lib/a.dart");
    await run(() => tabs().handleSaveFile());
    expect(calls(fake, "plugin:dialog|save")).toEqual([
      { title: "Save File As", defaultPath: "/home/ann/app/Untitled.txt" },
    ]);
    expect(tabs().openTabs).toEqual([
      {
        path: "lib/a.dart",
        name: "a.dart",
        content: "a",
        dirty: false,
        absolutePath: "/home/ann/app/lib/a.dart",
      },
    ]);
    expect(tabs().activeTab).toBe("lib/a.dart");

    await run(() => tabs().handleEditorChange("ab"));
    await run(() => tabs().handleSaveFile());
    expect(disk.get("/home/ann/app/lib/a.dart")).toBe("ab");
    expect(calls(fake, "write_project_file").at(-1)).toEqual({
      projectPath: project,
      filePath: "/home/ann/app/lib/a.dart",
      content: "ab",
    });
  });

  it.each([
    ["a file of the tree", project, "/home/ann/app/lib/src/a.dart", "/home/ann/app/lib/src/a.dart"],
    [
      "a path relative to the project",
      project,
      "android/app/build.gradle",
      "/home/ann/app/android/app/build.gradle",
    ],
    ["a file outside the project", project, "/tmp/notes/b.txt", "/tmp/notes/b.txt"],
  ])("opens Save As in the folder of %s", async (_case, projectPath, file, suggested) => {
    const { tabs, fake } = setup({ [file]: "x" }, projectPath);
    await run(() => tabs().openProjectFileInEditor(file));
    await run(() => tabs().handleSaveFileAs());
    expect(calls(fake, "plugin:dialog|save")).toEqual([
      { title: "Save File As", defaultPath: suggested },
    ]);
  });

  it("keeps the whole path of a Save As outside the project and ends quietly on a cancelled dialog", async () => {
    const { tabs, fake, saveAnswers } = setup({ "/home/ann/app/a.txt": "x" });
    await run(() => tabs().openProjectFileInEditor("/home/ann/app/a.txt"));
    await run(() => tabs().handleSaveFileAs());
    expect(calls(fake, "plugin:dialog|save")).toEqual([
      { title: "Save File As", defaultPath: "/home/ann/app/a.txt" },
    ]);
    expect(calls(fake, "write_project_file")).toEqual([]);
    expect(tabs().isSaving).toBe(false);

    saveAnswers.push("/tmp/elsewhere/b.txt");
    await run(() => tabs().handleSaveFileAs());
    expect(summary(tabs().openTabs)).toEqual([
      { path: "/tmp/elsewhere/b.txt", name: "b.txt", dirty: false },
    ]);
  });

  it("is clean again once the text is back to what was read or saved", async () => {
    const { tabs } = setup({ "/home/ann/app/a.txt": "x" });
    await run(() => tabs().openProjectFileInEditor("/home/ann/app/a.txt"));
    const dirtyAfter = async (text: string) => {
      await run(() => tabs().handleEditorChange(text));
      return tabs().activeEditorTab?.dirty;
    };
    expect(await dirtyAfter("xy")).toBe(true);
    expect(await dirtyAfter("x")).toBe(false);
    await run(() => tabs().handleEditorChange("saved text"));
    await run(() => tabs().handleSaveFile());
    expect(await dirtyAfter("saved text!")).toBe(true);
    expect(await dirtyAfter("saved text")).toBe(false);
    expect(await dirtyAfter("x")).toBe(true);
  });

  it("leaves a tab dirty when its save fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { tabs, fake } = setup({ "/home/ann/app/a.txt": "x" });
    await run(() => tabs().openProjectFileInEditor("/home/ann/app/a.txt"));
    await run(() => tabs().handleEditorChange("y"));
    fake.answer("write_project_file", () => {
      throw new Error("Failed to write file: Permission denied (os error 13)");
    });
    await run(() => tabs().handleSaveFile());
    expect(tabs().activeEditorTab).toMatchObject({ dirty: true, content: "y" });
    expect(error).toHaveBeenCalledWith("Failed to save file:", expect.anything());
    expect(tabs().isSaving).toBe(false);
  });

  it("saves all dirty tabs in order, suggesting an untitled tab's name, and stops at a cancelled dialog", async () => {
    const { tabs, fake, disk, saveAnswers } = setup({
      "/home/ann/app/a.txt": "a",
      "/home/ann/app/b.txt": "b",
    });
    await run(() => tabs().openProjectFileInEditor("/home/ann/app/a.txt"));
    await run(() => tabs().handleEditorChange("a2"));
    await run(() => tabs().handleNewFile());
    await run(() => tabs().handleEditorChange("new"));
    await run(() => tabs().openProjectFileInEditor("/home/ann/app/b.txt"));
    await run(() => tabs().handleEditorChange("b2"));

    let answer: boolean | undefined;
    await run(async () => {
      answer = await tabs().handleSaveAll();
    });
    expect(answer).toBe(false);
    expect(disk.get("/home/ann/app/a.txt")).toBe("a2");
    expect(disk.get("/home/ann/app/b.txt")).toBe("b");
    expect(calls(fake, "plugin:dialog|save")).toEqual([
      { title: "Save File As", defaultPath: "/home/ann/app/Untitled-1" },
    ]);
    expect(summary(tabs().openTabs).map((tab) => tab.dirty)).toEqual([false, true, true]);

    saveAnswers.push("/home/ann/app/notes.txt");
    await run(async () => {
      answer = await tabs().handleSaveAll();
    });
    expect(answer).toBe(true);
    expect(disk.get("/home/ann/app/notes.txt")).toBe("new");
    expect(disk.get("/home/ann/app/b.txt")).toBe("b2");
    expect(summary(tabs().openTabs)).toEqual([
      { path: "/home/ann/app/a.txt", name: "a.txt", dirty: false },
      { path: "notes.txt", name: "notes.txt", dirty: false },
      { path: "/home/ann/app/b.txt", name: "b.txt", dirty: false },
    ]);
  });

  it("reverts to the disk text and stays clean", async () => {
    const { tabs, disk } = setup({ "/home/ann/app/a.txt": "disk" });
    await run(() => tabs().openProjectFileInEditor("/home/ann/app/a.txt"));
    await run(() => tabs().handleEditorChange("edited"));
    disk.set("/home/ann/app/a.txt", "disk, changed elsewhere");
    await run(() => tabs().handleRevertFile());
    expect(tabs().activeEditorTab).toMatchObject({
      content: "disk, changed elsewhere",
      dirty: false,
    });
  });

  it.each([
    ["the active first tab", 0, 0, "b"],
    ["the active middle tab", 1, 1, "a"],
    ["the active last tab", 2, 2, "b"],
    ["an inactive tab", 1, 2, "c"],
  ])("closing %s activates the right neighbour", async (_case, closed, active, expected) => {
    const files = { "/p/a": "", "/p/b": "", "/p/c": "" };
    const { tabs } = setup(files, "/p");
    for (const path of Object.keys(files)) {
      await run(() => tabs().openProjectFileInEditor(path));
    }
    const paths = Object.keys(files);
    await run(() => tabs().setActiveTab(paths[active]));
    await run(() => tabs().handleCloseTab(paths[closed]));
    expect(tabs().activeEditorTab?.name).toBe(expected);
  });

  it("opens a picked file once: reads it, then activates the open tab", async () => {
    const { tabs, fake } = setup({ "/tmp/x/readme.md": "# hi" });
    fake.answer("plugin:dialog|open", () => "/tmp/x/readme.md");
    await run(() => tabs().handleOpenFilePicker());
    await run(() => tabs().handleNewFile());
    await run(() => tabs().handleOpenFilePicker());
    expect(calls(fake, "plugin:dialog|open")[0]).toEqual({
      title: "Open File",
      directory: false,
      multiple: false,
    });
    expect(calls(fake, "read_project_file")).toHaveLength(2);
    expect(tabs().openTabs.map((tab) => tab.name)).toEqual(["readme.md", "Untitled-1"]);
    expect(tabs().activeEditorTab).toMatchObject({
      path: "/tmp/x/readme.md",
      absolutePath: "/tmp/x/readme.md",
    });
  });

  it("suggests the bare name in the save dialog when no project is open", async () => {
    const { tabs, fake } = setup({}, null);
    await run(() => tabs().handleNewFile());
    await run(() => tabs().handleSaveFileAs());
    expect(calls(fake, "plugin:dialog|save")).toEqual([
      { title: "Save File As", defaultPath: "Untitled.txt" },
    ]);
  });

  it.each([
    ["forwards from the last tab to the first", false, 2, "a"],
    ["backwards from the first tab to the last", true, 0, "c"],
    ["forwards from the middle", false, 1, "c"],
  ])("cycles %s", async (_case, backwards, active, expected) => {
    const files = { "/p/a": "", "/p/b": "", "/p/c": "" };
    const { tabs } = setup(files, "/p");
    for (const path of Object.keys(files)) {
      await run(() => tabs().openProjectFileInEditor(path));
    }
    await run(() => tabs().setActiveTab(Object.keys(files)[active]));
    await run(() => tabs().cycleTab(backwards));
    expect(tabs().activeEditorTab?.name).toBe(expected);
  });

  describe("files rewritten on disk under open tabs", () => {
    async function replacedUnderTabs() {
      const context = setup(
        { "/p/clean.dart": "old", "/p/dirty.dart": "old", "/p/other": "x" },
        "/p",
      );
      const { tabs, disk } = context;
      for (const path of ["/p/clean.dart", "/p/dirty.dart", "/p/other"]) {
        await run(() => tabs().openProjectFileInEditor(path));
      }
      await run(() => tabs().setActiveTab("/p/dirty.dart"));
      await run(() => tabs().handleEditorChange("old, typed on"));
      disk.set("/p/clean.dart", "new");
      disk.set("/p/dirty.dart", "new");
      await run(() => tabs().reloadChangedFiles(["/p/clean.dart", "/p/dirty.dart"]));
      return context;
    }
    const tab = (tabs: EditorTab[], path: string) => tabs.find((open) => open.path === path);

    it("shows the new text in a clean tab and keeps a dirty tab's text, marked as changed", async () => {
      const { tabs, fake } = await replacedUnderTabs();
      expect(tab(tabs().openTabs, "/p/clean.dart")).toEqual({
        path: "/p/clean.dart",
        name: "clean.dart",
        content: "new",
        dirty: false,
      });
      expect(tab(tabs().openTabs, "/p/dirty.dart")).toMatchObject({
        content: "old, typed on",
        dirty: true,
        changedOnDisk: true,
      });
      // Only the changed files are read again.
      expect(calls(fake, "read_project_file").slice(3)).toEqual([
        { projectPath: "/p", filePath: "/p/clean.dart" },
        { projectPath: "/p", filePath: "/p/dirty.dart" },
      ]);
    });

    it.each([
      ["keeps the disk's text when the user declines", false, "new", true],
      ["overwrites it when the user agrees", true, "old, typed on", false],
    ])("asks before saving over a changed file and %s", async (_case, agree, onDisk, dirty) => {
      const { tabs, disk } = await replacedUnderTabs();
      const answers = answerPageDialogs(agree);
      await run(() => tabs().handleSaveFile());
      answers.stop();
      expect(answers.asked).toEqual([
        "dirty.dart was changed on disk since it was opened. Overwrite it with your changes?",
      ]);
      expect(disk.get("/p/dirty.dart")).toBe(onDisk);
      expect(tab(tabs().openTabs, "/p/dirty.dart")).toMatchObject({ dirty });
      expect(tabs().isSaving).toBe(false);
    });

    it("stops Save All at a declined overwrite and asks no more once reverted", async () => {
      const { tabs, disk } = await replacedUnderTabs();
      const answers = answerPageDialogs(false);
      let answer: boolean | undefined;
      await run(async () => {
        answer = await tabs().handleSaveAll();
      });
      expect(answer).toBe(false);
      await run(() => tabs().handleRevertFile());
      expect(tab(tabs().openTabs, "/p/dirty.dart")).toEqual({
        path: "/p/dirty.dart",
        name: "dirty.dart",
        content: "new",
        dirty: false,
      });
      await run(() => tabs().handleEditorChange("newer"));
      await run(() => tabs().handleSaveFile());
      answers.stop();
      expect(answers.asked).toHaveLength(1);
      expect(disk.get("/p/dirty.dart")).toBe("newer");
    });
  });

  describe("closing dirty tabs", () => {
    async function twoDirtyTabs() {
      const context = setup({ "/p/a": "a", "/p/b": "b" }, "/p");
      const { tabs } = context;
      for (const path of ["/p/a", "/p/b"]) {
        await run(() => tabs().openProjectFileInEditor(path));
        await run(() => tabs().handleEditorChange(`${path} edited`));
      }
      return context;
    }

    it("asks about one tab and keeps it on Cancel", async () => {
      const { tabs } = await twoDirtyTabs();
      await run(() => tabs().requestCloseTab("/p/b"));
      expect(tabs()).toMatchObject({
        unsavedDialogOpen: true,
        pendingCloseTabPath: "/p/b",
        unsavedFileCount: 1,
        unsavedDialogMode: "single",
      });
      await run(() => tabs().cancelUnsavedChanges());
      expect(tabs().unsavedDialogOpen).toBe(false);
      expect(summary(tabs().openTabs).map((tab) => tab.dirty)).toEqual([true, true]);
    });

    it("closes a clean tab without asking and drops a dirty one on Don't Save", async () => {
      const { tabs } = await twoDirtyTabs();
      await run(() => tabs().requestCloseTab("/p/b"));
      await run(() => tabs().discardUnsavedChanges());
      expect(tabs().openTabs.map((tab) => tab.path)).toEqual(["/p/a"]);
      expect(tabs().pendingCloseTabPath).toBeNull();
    });

    it("saves and closes one tab", async () => {
      const { tabs, disk } = await twoDirtyTabs();
      await run(() => tabs().requestCloseTab("/p/a"));
      await run(() => tabs().saveUnsavedChanges());
      expect(disk.get("/p/a")).toBe("/p/a edited");
      expect(tabs().openTabs.map((tab) => tab.path)).toEqual(["/p/b"]);
      expect(tabs().unsavedDialogOpen).toBe(false);
    });

    it("keeps an untitled tab open and dirty when its save dialog is cancelled", async () => {
      const { tabs } = setup();
      await run(() => tabs().handleNewFile());
      await run(() => tabs().handleEditorChange("draft"));
      const path = tabs().openTabs[0].path;
      await run(() => tabs().requestCloseTab(path));
      await run(() => tabs().saveUnsavedChanges());
      expect(summary(tabs().openTabs)).toEqual([{ path, name: "Untitled-1", dirty: true }]);
    });

    it("asks about all dirty tabs and stays open when Save All is cancelled", async () => {
      const { tabs, saveAnswers } = await twoDirtyTabs();
      await run(() => tabs().handleNewFile());
      await run(() => tabs().handleEditorChange("draft"));
      await run(() => tabs().requestCloseAllFiles());
      expect(tabs()).toMatchObject({
        unsavedDialogOpen: true,
        unsavedFileCount: 3,
        unsavedDialogMode: "all",
      });
      await run(() => tabs().saveUnsavedChanges());
      expect(tabs().unsavedDialogOpen).toBe(true);
      expect(tabs().openTabs).toHaveLength(3);

      saveAnswers.push("/p/draft.txt");
      await run(() => tabs().saveUnsavedChanges());
      expect(tabs().unsavedDialogOpen).toBe(false);
      expect(tabs().openTabs).toEqual([]);
      expect(tabs().activeTab).toBeNull();
    });
  });
});
