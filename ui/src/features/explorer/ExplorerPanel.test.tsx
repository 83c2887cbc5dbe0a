import { act, render, renderHook, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import type { FileEntry } from "../../bridge";
import { invoke } from "../../bridge";
import { installFakeHost } from "../../test/fakeHost";
import type { FakeHost } from "../../test/fakeHost";

import { ExplorerPanel } from "./ExplorerPanel";
import { useFileTree } from "./useFileTree";
import type { FileTree as FileTreeState } from "./useFileTree";

const root = "/home/dev/shop_app";
const entry = (path: string, is_dir: boolean): FileEntry => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  is_dir,
});
let listings: Record<string, FileEntry[]>;

// The shell's part: the project folder's own listing and the opening of a file into a tab.
function Harness({
  onOpen,
  activePath = null,
  onTree,
}: {
  onOpen: (path: string) => void;
  activePath?: string | null;
  onTree?: (tree: FileTreeState) => void;
}) {
  const [projectFiles, setProjectFiles] = useState(() => listings[root]);
  const tree = useFileTree({
    projectPath: root,
    projectFiles,
    refreshProjectFiles: async () =>
      setProjectFiles(await invoke("list_project_files", { path: root })),
    openProjectFileInEditor: onOpen,
  });
  onTree?.(tree);
  const { expandedFolders, folderContents } = tree;
  return (
    <ExplorerPanel
      projectPath={root}
      projectName="shop_app"
      projectFiles={projectFiles}
      projectFilesLoading={false}
      expandedFolders={expandedFolders}
      folderContents={folderContents}
      activePath={activePath}
      handleOpenFile={tree.handleOpenFile}
      handleOpenProject={() => {}}
      openCloneDialog={() => {}}
    />
  );
}

let fake: FakeHost;
const listed = () => fake.calls.map((call) => (call.args as { path: string }).path);
const row = (name: string) => screen.getByText(name).closest(".file-item") as HTMLElement;

beforeEach(() => {
  listings = {
    [root]: [entry(`${root}/lib`, true), entry(`${root}/pubspec.yaml`, false)],
    [`${root}/lib`]: [entry(`${root}/lib/src`, true), entry(`${root}/lib/main.dart`, false)],
    [`${root}/lib/src`]: [],
  };
  fake = installFakeHost();
  fake.answer("list_project_files", (_command, args) => {
    const { path } = args as { path: string };
    if (!(path in listings)) {
      throw new Error("Failed to read directory: No such file or directory (os error 2)");
    }
    return listings[path];
  });
});

describe("ExplorerPanel", () => {
  it("lists a folder once, on its first expansion, and keeps it when collapsed", async () => {
    render(<Harness onOpen={() => {}} />);
    expect(screen.getByText("shop_app")).toBeInTheDocument();
    expect(row("lib")).toHaveAttribute("aria-expanded", "false");

    await userEvent.click(row("lib"));
    expect(await screen.findByText("main.dart")).toBeInTheDocument();
    expect(row("lib")).toHaveAttribute("aria-expanded", "true");
    expect(screen.getAllByRole("treeitem").map((item) => item.textContent)).toEqual([
      "lib",
      "src",
      "main.dart",
      "pubspec.yaml",
    ]);

    await userEvent.click(row("lib"));
    expect(screen.queryByText("main.dart")).toBeNull();
    await userEvent.click(row("lib"));
    expect(await screen.findByText("main.dart")).toBeInTheDocument();
    expect(listed()).toEqual([`${root}/lib`]);
  });

  it("keeps a folder whose listing failed expanded and empty, and retries on the next expansion", async () => {
    listings = { [root]: listings[root] };
    render(<Harness onOpen={() => {}} />);
    await userEvent.click(row("lib"));
    await waitFor(() => expect(row("lib")).toHaveAttribute("aria-expanded", "true"));
    listings[`${root}/lib`] = [entry(`${root}/lib/main.dart`, false)];
    await userEvent.click(row("lib"));
    await userEvent.click(row("lib"));
    expect(await screen.findByText("main.dart")).toBeInTheDocument();
    expect(listed()).toEqual([`${root}/lib`, `${root}/lib`]);
  });

  it("expands an empty folder to no children", async () => {
    render(<Harness onOpen={() => {}} />);
    await userEvent.click(row("lib"));
    await userEvent.click(await screen.findByText("src"));
    await waitFor(() => expect(row("src")).toHaveAttribute("aria-expanded", "true"));
    expect(row("src").querySelector(".lucide-chevron-down")).not.toBeNull();
    // Nothing nests under it: the rows after it are lib's own, then the root's.
    expect(screen.getAllByRole("treeitem").map((item) => item.getAttribute("aria-level"))).toEqual([
      "1",
      "2",
      "2",
      "1",
    ]);
  });

  it("opens a file by its listed path and marks the active tab's row", async () => {
    const onOpen = vi.fn();
    const { rerender } = render(<Harness onOpen={onOpen} />);
    await userEvent.click(row("pubspec.yaml"));
    expect(onOpen).toHaveBeenCalledWith(`${root}/pubspec.yaml`);
    expect(row("pubspec.yaml")).not.toHaveClass("active");
    rerender(<Harness onOpen={onOpen} activePath={`${root}/pubspec.yaml`} />);
    expect(row("pubspec.yaml")).toHaveClass("file-item active");
    expect(row("lib")).not.toHaveClass("active");
  });

  it("shows control characters of a name as escapes and opens the file by its own path", async () => {
    const name = "notes\u001b[31mred\u0007.txt";
    listings[root] = [...listings[root], entry(`${root}/${name}`, false)];
    const onOpen = vi.fn();
    render(<Harness onOpen={onOpen} />);
    expect(screen.getAllByRole("treeitem").map((item) => item.textContent)).toEqual([
      "lib",
      "pubspec.yaml",
      "notes\\x1B[31mred\\x07.txt",
    ]);
    await userEvent.click(row("notes\\x1B[31mred\\x07.txt"));
    expect(onOpen).toHaveBeenCalledWith(`${root}/${name}`);
  });

  it("marks a row whose listed path has backslashes when the tab's path has slashes", () => {
    render(
      <ExplorerPanel
        projectPath="C:\\shop"
        projectName={null}
        projectFiles={[entry("C:\\shop\\main.dart", false)]}
        projectFilesLoading={false}
        expandedFolders={[]}
        folderContents={{}}
        activePath="C:/shop/main.dart"
        handleOpenFile={() => {}}
        handleOpenProject={() => {}}
        openCloneDialog={() => {}}
      />,
    );
    expect(screen.getByText("Project")).toBeInTheDocument();
    expect(screen.getByRole("treeitem")).toHaveClass("active");
  });
});

describe("useFileTree", () => {
  it("lists folders only while a project is open and forgets them at the next opening", async () => {
    const tree = renderHook(
      ({ projectPath }) =>
        useFileTree({
          projectPath,
          projectFiles: listings[root],
          refreshProjectFiles: () => Promise.resolve(),
          openProjectFileInEditor: () => {},
        }),
      { initialProps: { projectPath: null as string | null } },
    );
    await act(() => tree.result.current.loadFolderContents(`${root}/lib`));
    expect(listed()).toEqual([]);

    tree.rerender({ projectPath: root });
    await act(() => tree.result.current.toggleFolder(entry(`${root}/lib`, true)));
    expect(tree.result.current.folderContents[`${root}/lib`]).toEqual(listings[`${root}/lib`]);
    expect(tree.result.current.expandedFolders).toEqual([`${root}/lib`]);

    act(() => tree.result.current.resetFileTree());
    expect(tree.result.current).toMatchObject({ expandedFolders: [], folderContents: {} });
  });
});

describe("the tree after the page's own writes", () => {
  const file = (path: string) => entry(`${root}/${path}`, false);
  const folder = (path: string) => entry(`${root}/${path}`, true);
  // The tree as the user sees it, one "level name" per row.
  const shown = () =>
    screen
      .getAllByRole("treeitem")
      .map((item) => `${item.getAttribute("aria-level")} ${item.textContent}`);

  // lib and lib/src expanded, test listed once and collapsed again.
  async function renderExpanded() {
    listings = {
      [root]: [folder("lib"), folder("test"), file("pubspec.yaml")],
      [`${root}/lib`]: [folder("lib/src"), file("lib/main.dart")],
      [`${root}/lib/src`]: [file("lib/src/app.dart")],
      [`${root}/test`]: [file("test/widget_test.dart")],
    };
    let latest: FileTreeState | null = null;
    render(<Harness onOpen={() => {}} onTree={(current) => (latest = current)} />);
    await userEvent.click(row("lib"));
    await userEvent.click(await screen.findByText("src"));
    await userEvent.click(row("test"));
    await userEvent.click(await screen.findByText("widget_test.dart"));
    await userEvent.click(row("test"));
    await screen.findByText("app.dart");
    fake.calls.length = 0;
    const tree = () => {
      if (latest === null) {
        throw new Error("the tree has not rendered");
      }
      return latest;
    };
    const refresh = (paths: string[] | null, removals = false) =>
      act(() => tree().refreshFileTree(paths, { removals }));
    return { refresh, tree };
  }

  it.each([
    {
      name: "a file saved as a new name appears in its expanded folder",
      written: [`${root}/lib/src/settings_page.dart`],
      disk: { [`${root}/lib/src`]: [file("lib/src/app.dart"), file("lib/src/settings_page.dart")] },
      listed: [`${root}/lib/src`],
      rows: ["3 app.dart", "3 settings_page.dart"],
    },
    {
      name: "a save to a file already shown lists nothing",
      written: [`${root}/lib/main.dart`, `${root}/lib/src/app.dart`],
      disk: {},
      listed: [],
      rows: ["3 app.dart"],
    },
    {
      name: "a file saved into a new folder shows the folder, collapsed",
      written: [`${root}/lib/widgets/price_tag.dart`],
      disk: {
        [`${root}/lib`]: [folder("lib/src"), folder("lib/widgets"), file("lib/main.dart")],
        [`${root}/lib/widgets`]: [file("lib/widgets/price_tag.dart")],
      },
      listed: [`${root}/lib`],
      rows: ["3 app.dart", "2 widgets"],
    },
    {
      name: "a restored file named relative to the project appears",
      written: ["lib/src/routes.dart"],
      disk: { [`${root}/lib/src`]: [file("lib/src/app.dart"), file("lib/src/routes.dart")] },
      listed: [`${root}/lib/src`],
      rows: ["3 app.dart", "3 routes.dart"],
    },
    {
      name: "a discarded new file goes from its folder",
      written: ["lib/src/app.dart"],
      removals: true,
      disk: { [`${root}/lib/src`]: [] },
      listed: [`${root}/lib/src`],
      rows: ["2 src", "2 main.dart"],
    },
    {
      name: "a new file at the top lists the project folder",
      written: [`${root}/CHANGELOG.md`],
      disk: { [root]: [folder("lib"), folder("test"), file("CHANGELOG.md"), file("pubspec.yaml")] },
      listed: [root],
      rows: ["3 app.dart", "1 CHANGELOG.md"],
    },
  ])("$name", async ({ written, removals = false, disk, listed: relisted, rows }) => {
    const { refresh } = await renderExpanded();
    Object.assign(listings, disk);
    await refresh(written, removals);
    expect(listed()).toEqual(relisted);
    expect(shown()).toEqual(expect.arrayContaining(rows));
    expect(shown().includes("3 app.dart")).toBe(!removals);
    // What was expanded stays expanded.
    expect(row("lib")).toHaveAttribute("aria-expanded", "true");
    expect(row("src")).toHaveAttribute("aria-expanded", "true");
    expect(row("test")).toHaveAttribute("aria-expanded", "false");
  });

  it("after a pull lists every expanded folder and lists a collapsed one when it opens", async () => {
    const { refresh } = await renderExpanded();
    listings[`${root}/lib/src`] = [file("lib/src/app.dart"), file("lib/src/cart.dart")];
    listings[`${root}/lib`] = [folder("lib/src")];
    listings[`${root}/test`] = [file("test/cart_test.dart"), file("test/widget_test.dart")];
    await refresh(null);
    expect(listed().sort()).toEqual([root, `${root}/lib`, `${root}/lib/src`]);
    expect(shown()).toEqual([
      "1 lib",
      "2 src",
      "3 app.dart",
      "3 cart.dart",
      "1 test",
      "1 pubspec.yaml",
    ]);
    await userEvent.click(row("test"));
    expect(await screen.findByText("cart_test.dart")).toBeInTheDocument();
    expect(listed().at(-1)).toBe(`${root}/test`);
  });

  it("drops listings that answer after the next project opening", async () => {
    const { tree } = await renderExpanded();
    listings[`${root}/lib/src`] = [file("lib/src/app.dart"), file("lib/src/late.dart")];
    const pending = tree().refreshFileTree([`${root}/lib/src/late.dart`]);
    act(() => tree().resetFileTree());
    await act(() => pending);
    expect(listed()).toEqual([`${root}/lib/src`]);
    expect(tree().folderContents).toEqual({});
    expect(screen.queryByText("late.dart")).toBeNull();
  });
});

describe("ExplorerPanel without a project", () => {
  it("offers to open or clone a project", async () => {
    const openProject = vi.fn();
    const openClone = vi.fn();
    render(
      <ExplorerPanel
        projectPath={null}
        projectName={null}
        projectFiles={[]}
        projectFilesLoading={false}
        expandedFolders={[]}
        folderContents={{}}
        activePath={null}
        handleOpenFile={() => {}}
        handleOpenProject={openProject}
        openCloneDialog={openClone}
      />,
    );
    expect(screen.getByText("No project open")).toBeInTheDocument();
    expect(screen.getByText("Open an existing project or clone one from Git.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Open Project" }));
    await userEvent.click(screen.getByRole("button", { name: "Clone Repository" }));
    expect(openProject).toHaveBeenCalledOnce();
    expect(openClone).toHaveBeenCalledOnce();
  });
});

describe("a folder of 50,000 entries", () => {
  const many = Array.from({ length: 50000 }, (_, index) =>
    entry(`${root}/icon_${String(index).padStart(5, "0")}.png`, false),
  );
  const panel = (
    <ExplorerPanel
      projectPath={root}
      projectName="shop_app"
      projectFiles={many}
      projectFilesLoading={false}
      expandedFolders={[]}
      folderContents={{}}
      activePath={null}
      handleOpenFile={() => {}}
      handleOpenProject={() => {}}
      openCloneDialog={() => {}}
    />
  );

  it("has only the rows in view in the page, and its last entry at the end of the scroll", () => {
    const { container } = render(panel);
    const items = () => screen.getAllByRole("treeitem").map((item) => item.textContent);
    expect(items()[0]).toBe("icon_00000.png");
    expect(items().length).toBeLessThan(100);
    const list = container.querySelector(".file-rows") as HTMLElement;
    act(() => {
      list.scrollTop = 50000 * 30;
      list.dispatchEvent(new Event("scroll"));
    });
    expect(items()).toContain("icon_49999.png");
    expect(items()).not.toContain("icon_00000.png");
    expect(items().length).toBeLessThan(100);
  });
});
