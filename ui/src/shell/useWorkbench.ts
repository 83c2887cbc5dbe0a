import { useLayoutEffect, useRef, useState } from "react";

import { appWindow } from "../bridge";
import { useBuilds } from "../features/devices";
import { useProjectDoctor, useRunDiagnosis } from "../features/doctor";
import { useEditorTabs } from "../features/editor";
import { useFileTree } from "../features/explorer";
import { useSourceControl } from "../features/git";
import { useCloneDialog } from "../features/home";
import { useEditorPreferences } from "../features/preferences";
import { openNewWindow, useProjectOpening } from "../features/project";
import { useFlutterRun } from "../features/run";
import { useProjectSearch, useSearchHitReveal, useSearchResultOpening } from "../features/search";
import { useTerminalSessions } from "../features/terminal";

import { showAbout, showKeyboardShortcuts } from "./alerts";
import type { MenuContext } from "./menus";
import { useSearchPanelCommands } from "./useSearchPanelCommands";
import { useShortcuts } from "./useShortcuts";
import { initialTerminalPath, useStartup } from "./useStartup";
import { useWorkbenchView } from "./useWorkbenchView";
import { windowSessionKey } from "./windowSessionKey";

// The features of one window and how they answer each other: what a project opening resets,
// what a write refreshes, where a run's failure and a fix lead. The App lays them out.
export function useWorkbench() {
  const [editorPreferences, preferenceSetters] = useEditorPreferences();
  const [defaultTerminalPath, setDefaultTerminalPath] = useState(initialTerminalPath);

  const [project, projectOps] = useProjectOpening({
    // Everything else that a project opening resets, in the same render as the project's own.
    onOpeningReset: () => {
      editor.dropAllTabs();
      fileTree.resetFileTree();
      run.resetRun();
      view.setTerminalTab("terminal");
      view.setTerminalVisible(true);
      view.setCurrentView("workspace");
      view.setExplorerVisible(true);
    },
  });
  const view = useWorkbenchView(projectOps.detectDevices);
  const { setTerminalTab, setTerminalVisible, setCurrentView } = view;
  const showOutput = () => setTerminalTab("output");
  // The tree shows what the page's own writes made: a saved file, a discard, a pull, a fix.
  // The tree is made after the features that write, so they reach it through this.
  const treeRefresh = useRef<(paths: string[] | null, removals: boolean) => void>(() => {});
  const refreshFileTree = (paths: string[] | null, removals = false) =>
    treeRefresh.current(paths, removals);
  const git = useSourceControl(project.projectPath, view.activeSidebarPanel === "git", (paths) =>
    refreshFileTree(paths, true),
  );
  const editor = useEditorTabs({
    projectPath: project.projectPath,
    setCurrentView,
    onFileWritten: (path) => {
      git.projectFilesChanged();
      refreshFileTree([path]);
    },
  });
  const fileTree = useFileTree({
    projectPath: project.projectPath,
    projectFiles: project.projectFiles,
    refreshProjectFiles: projectOps.refreshProjectFiles,
    openProjectFileInEditor: editor.openProjectFileInEditor,
  });
  useLayoutEffect(() => {
    treeRefresh.current = (paths, removals) => void fileTree.refreshFileTree(paths, { removals });
  });
  const diagnosis = useRunDiagnosis(project.projectPath);
  const run = useFlutterRun({
    projectPath: project.projectPath,
    selectedTarget: project.selectedTarget,
    setTerminalTab,
    clearRunError: diagnosis.closeRunFailure,
    showRunFailure: diagnosis.showRunFailure,
  });
  const [windowKey] = useState(windowSessionKey);
  const terminals = useTerminalSessions({
    windowKey,
    setTerminalTab,
    setTerminalVisible,
    setCurrentView,
  });
  const doctor = useProjectDoctor({
    projectPath: project.projectPath,
    getFlutterOutput: run.outputText,
    onFixStarted: diagnosis.closeRunFailure,
    onFixEnded: () => {
      git.projectFilesChanged();
      refreshFileTree(null);
    },
  });
  // The doctor on what the run has printed so far, shown in the run-failure panel.
  const diagnoseRunOutput = () => diagnosis.showRunFailure(run.outputText(), "doctor");
  // A guided fix's file comes to the front, clear of the panel that would cover it.
  const openFixFile = (path: string) => {
    diagnosis.closeRunFailure();
    return editor.openProjectFileInEditor(path);
  };
  // Open tabs of the files a Replace All rewrote follow the disk, and so does the change list.
  const search = useProjectSearch(project.projectPath, (replaced) => {
    void editor.reloadChangedFiles(replaced.map((file) => file.file_path));
    git.projectFilesChanged();
    refreshFileTree(replaced.map((file) => file.file_path));
  });
  const searchCommands = useSearchPanelCommands(view.showSearchPanel);
  const searchHit = useSearchResultOpening(editor.openProjectFileInEditor);
  useSearchHitReveal({
    editorRef: editor.editorRef,
    editorReadyCount: editor.editorMountCount,
    activeTabPath: editor.activeTab,
    activeSearchResult: searchHit.activeSearchResult,
    query: search.searchQuery,
    options: {
      matchCase: search.searchMatchCase,
      wholeWord: search.searchWholeWord,
      regex: search.searchRegex,
    },
  });
  const builds = useBuilds({
    projectPath: project.projectPath,
    setFlutterOutput: run.replaceOutput,
    showOutput,
  });
  // A clone opens as this window's project, with its file tree in the side panel.
  const clone = useCloneDialog((path) => {
    view.setActiveSidebarPanel("explorer");
    return projectOps.openProject(path);
  });

  useStartup(setDefaultTerminalPath, (path) => void projectOps.openProject(path));

  const openProject = () => void projectOps.handleOpenProject();
  const newProject = () => {
    setCurrentView("home");
    view.setActiveSidebarPanel("explorer");
  };
  const closeWindow = () => void appWindow.close().catch(() => {});
  const closeTerminalPanel = () => void terminals.closeTerminalPanel();
  const toggleSidePanel = () => view.setExplorerVisible((visible) => !visible);

  const hasActiveTab = editor.activeEditorTab !== null;
  useShortcuts({
    hasActiveTab,
    terminalVisible: view.terminalVisible,
    openNewWindow: () => openNewWindow(),
    handleNewFile: editor.handleNewFile,
    handleOpenFilePicker: editor.handleOpenFilePicker,
    handleSaveFile: editor.handleSaveFile,
    handleSaveFileAs: editor.handleSaveFileAs,
    handleSaveAll: editor.handleSaveAll,
    closeActiveTab: editor.closeActiveTab,
    cycleTab: editor.cycleTab,
    createTerminal: terminals.createTerminal,
    closeTerminalPanel,
    focusTerminal: terminals.focusTerminal,
    selectSidePanel: view.selectSidePanel,
    focusSearchInput: searchCommands.focusSearchInput,
    openSearchReplace: searchCommands.openSearchReplace,
    toggleExplorer: toggleSidePanel,
  });

  const menuContext: MenuContext = {
    projectOpen: project.projectPath !== null,
    hasActiveTab,
    activeTabUntitled: editor.activeEditorTab?.path.startsWith("untitled:") ?? false,
    isSaving: editor.isSaving,
    terminalVisible: view.terminalVisible,
    openNewWindow: () => openNewWindow(),
    handleNewFile: editor.handleNewFile,
    handleOpenFilePicker: editor.handleOpenFilePicker,
    handleOpenProject: openProject,
    handleSaveFile: editor.handleSaveFile,
    handleSaveFileAs: editor.handleSaveFileAs,
    handleSaveAll: editor.handleSaveAll,
    handleRevertFile: editor.handleRevertFile,
    closeActiveTab: editor.closeActiveTab,
    requestCloseAllFiles: editor.requestCloseAllFiles,
    closeWindow,
    editorCommand: (id) => editor.editorRef.current?.trigger("menu", id, null),
    editorAction: (id) => void editor.editorRef.current?.getAction(id)?.run(),
    findInFiles: searchCommands.findInFiles,
    replaceInFiles: searchCommands.openSearchReplace,
    showTerminal: () => {
      setTerminalVisible(true);
      terminals.focusTerminal();
    },
    createTerminal: terminals.createTerminal,
    closeTerminalPanel,
    focusTerminal: terminals.focusTerminal,
    clearTerminal: terminals.clearTerminal,
    showKeyboardShortcuts,
    showAbout,
  };

  return {
    editorPreferences,
    preferenceSetters,
    defaultTerminalPath,
    project,
    projectOps,
    view,
    git,
    editor,
    fileTree,
    diagnosis,
    run,
    terminals,
    doctor,
    search,
    searchCommands,
    searchHit,
    builds,
    clone,
    menuContext,
    hasActiveTab,
    showOutput,
    diagnoseRunOutput,
    openFixFile,
    openProject,
    newProject,
    closeTerminalPanel,
  };
}
