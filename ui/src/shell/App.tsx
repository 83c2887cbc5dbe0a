import { useCallback, useLayoutEffect, useRef, useState } from "react";

import type { BottomPanelTab } from "../base/workbench";
import { appWindow, dialog } from "../bridge";
import { BuildsPanel, DevicesPanel, useBuilds } from "../features/devices";
import {
  DoctorModal,
  RunFailureDialog,
  useProjectDoctor,
  useRunDiagnosis,
} from "../features/doctor";
import { EditorPanel, UnsavedChangesDialog, useEditorTabs } from "../features/editor";
import { ExplorerPanel, useFileTree } from "../features/explorer";
import { GitPanel, useSourceControl } from "../features/git";
import { CloneDialog, HomePage, useCloneDialog } from "../features/home";
import { SettingsPanel, useEditorPreferences } from "../features/preferences";
import { useProjectOpening } from "../features/project";
import { useFlutterRun } from "../features/run";
import {
  SearchPanel,
  useProjectSearch,
  useSearchHitReveal,
  useSearchResultOpening,
} from "../features/search";
import { ActivityBar, SidePanels } from "../features/sidebar";
import { BottomPanel } from "../features/terminal";

import { showAbout, showKeyboardShortcuts } from "./alerts";
import type { MenuContext } from "./menus";
import { openNewWindow } from "./openNewWindow";
import { StatusBar } from "./StatusBar";
import { TitleBar } from "./TitleBar";
import { useShortcuts } from "./useShortcuts";
import { initialTerminalPath, useStartup } from "./useStartup";
import { useTerminalSessions } from "./useTerminalSessions";
import { defaultTerminalSize, useWorkbenchView } from "./useWorkbenchView";
import { WorkspaceEmpty } from "./WorkspaceEmpty";
import { WorkspaceLayout } from "./WorkspaceLayout";
import "./theme.css";
import "./App.css";

// The root of a window's page: composes the state of every part and lays out the frame.
export function App() {
  const [editorPreferences, preferenceSetters] = useEditorPreferences();
  const [defaultTerminalPath, setDefaultTerminalPath] = useState(initialTerminalPath);
  const searchInputRef = useRef<HTMLInputElement | null>(null);

  const openingReset = useRef(() => {});
  const [project, projectOps] = useProjectOpening({
    onOpeningReset: () => openingReset.current(),
  });
  const view = useWorkbenchView(projectOps.detectDevices);
  const { setTerminalTab, setTerminalVisible, setCurrentView } = view;
  const git = useSourceControl(project.projectPath, view.activeSidebarPanel === "git");
  const { projectFilesChanged } = git;
  const editor = useEditorTabs({
    projectPath: project.projectPath,
    setCurrentView,
    onFileWritten: projectFilesChanged,
  });
  const diagnosis = useRunDiagnosis(project.projectPath);
  const run = useFlutterRun({
    projectPath: project.projectPath,
    selectedTarget: project.selectedTarget,
    setTerminalTab,
    clearRunDiagnosis: diagnosis.clearRunDiagnosis,
    diagnoseRunFailure: diagnosis.diagnoseRunFailure,
  });
  const terminals = useTerminalSessions({ setTerminalTab, setTerminalVisible, setCurrentView });
  const { flutterOutput, setRunError } = run;
  const getFlutterOutput = useCallback(() => flutterOutput.join("\n"), [flutterOutput]);
  const doctor = useProjectDoctor({ projectPath: project.projectPath, getFlutterOutput });
  const closeRunFailure = () => {
    setRunError(null);
    diagnosis.setRunDiagnosis(null);
  };
  // The doctor on what the run has printed so far, shown in the run-failure panel.
  const diagnoseFlutterOutput = () => {
    const output = getFlutterOutput();
    setRunError(output);
    diagnosis.setRunDiagnosis(null);
    diagnosis.diagnoseRunFailure(output);
  };
  const fileTree = useFileTree({
    expandedFolders: project.expandedFolders,
    folderContents: project.folderContents,
    loadFolderContents: projectOps.loadFolderContents,
    setExpandedFolders: projectOps.setExpandedFolders,
    openProjectFileInEditor: editor.openProjectFileInEditor,
  });
  const search = useProjectSearch(project.projectPath);
  const { replaceInProject } = search;
  const replaceAndNotify = useCallback(async () => {
    const replaced = await replaceInProject();
    if (replaced) {
      projectFilesChanged();
    }
    return replaced;
  }, [replaceInProject, projectFilesChanged]);
  const searchHit = useSearchResultOpening(editor.openProjectFileInEditor);
  const [editorReadyCount, setEditorReadyCount] = useState(0);
  useSearchHitReveal({
    editorRef: editor.editorRef,
    editorReadyCount,
    activeTabPath: editor.activeTab,
    activeSearchResult: searchHit.activeSearchResult,
    query: search.searchQuery,
    options: {
      matchCase: search.searchMatchCase,
      wholeWord: search.searchWholeWord,
      regex: search.searchRegex,
    },
  });
  const showOutput = useCallback(() => setTerminalTab("output"), [setTerminalTab]);
  const builds = useBuilds({
    projectPath: project.projectPath,
    setFlutterOutput: run.setFlutterOutput,
    showOutput,
  });
  const clone = useCloneDialog(projectOps.openProject);

  const { dropAllTabs } = editor;
  const { setFlutterOutput, setFlutterRunning } = run;
  const { setExplorerVisible } = view;
  useLayoutEffect(() => {
    openingReset.current = () => {
      dropAllTabs();
      setFlutterOutput([]);
      setFlutterRunning(false);
      setTerminalTab("terminal");
      setTerminalVisible(true);
      setCurrentView("workspace");
      setExplorerVisible(true);
    };
  }, [
    dropAllTabs,
    setCurrentView,
    setExplorerVisible,
    setFlutterOutput,
    setFlutterRunning,
    setTerminalTab,
    setTerminalVisible,
  ]);

  useStartup(setDefaultTerminalPath, (path) => void projectOps.openProject(path));

  const handleOpenProject = useCallback(async () => {
    try {
      const chosen = await dialog.open({ title: "Open Project", directory: true, multiple: false });
      if (typeof chosen !== "string") {
        return;
      }
      if (project.projectPath !== null) {
        openNewWindow(chosen);
      } else {
        await projectOps.openProject(chosen);
      }
    } catch (error) {
      console.error("Failed to open project:", error);
    }
  }, [project.projectPath, projectOps]);

  const handleNewProject = () => {
    setCurrentView("home");
    view.setActiveSidebarPanel("explorer");
  };

  const focusSearchInput = () => searchInputRef.current?.focus();
  const openSearchReplace = () => {
    view.showSearchPanel();
    setTimeout(() => document.dispatchEvent(new Event("halbor:search-replace")), 50);
  };

  const closeWindow = () => void appWindow.close().catch(() => {});
  const closeActiveTab = () => {
    if (editor.activeTab !== null) {
      editor.requestCloseTab(editor.activeTab);
    }
  };
  const cycleTab = (backwards: boolean) => {
    const { openTabs, activeTab } = editor;
    const index = openTabs.findIndex((tab) => tab.path === activeTab);
    if (openTabs.length < 2 || index < 0) {
      return;
    }
    const next = (index + (backwards ? openTabs.length - 1 : 1)) % openTabs.length;
    editor.setActiveTab(openTabs[next].path);
  };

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
    closeActiveTab,
    cycleTab,
    createTerminal: terminals.createTerminal,
    closeTerminalPanel: () => void terminals.closeTerminalPanel(),
    focusTerminal: terminals.focusTerminal,
    selectSidePanel: view.selectSidePanel,
    focusSearchInput,
    openSearchReplace,
    toggleExplorer: () => view.setExplorerVisible((visible) => !visible),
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
    handleOpenProject: () => void handleOpenProject(),
    handleSaveFile: editor.handleSaveFile,
    handleSaveFileAs: editor.handleSaveFileAs,
    handleSaveAll: editor.handleSaveAll,
    handleRevertFile: editor.handleRevertFile,
    closeActiveTab,
    requestCloseAllFiles: editor.requestCloseAllFiles,
    closeWindow,
    editorCommand: (id) => editor.editorRef.current?.trigger("menu", id, null),
    editorAction: (id) => void editor.editorRef.current?.getAction(id)?.run(),
    findInFiles: view.showSearchPanel,
    replaceInFiles: openSearchReplace,
    showTerminal: () => {
      setTerminalVisible(true);
      terminals.focusTerminal();
    },
    createTerminal: terminals.createTerminal,
    closeTerminalPanel: () => void terminals.closeTerminalPanel(),
    focusTerminal: terminals.focusTerminal,
    clearTerminal: terminals.clearTerminal,
    showKeyboardShortcuts,
    showAbout,
  };

  const redetectProject = async () => {
    if (project.projectPath === null) {
      return;
    }
    try {
      const detection = await projectOps.runProjectDetection(project.projectPath);
      await projectOps.loadEnvironmentTools(detection.project_type);
    } catch {
      // The text stays in projectDetectionError and shows in the popover.
    }
  };
  const recheckTools = () => {
    if (project.projectType) {
      void projectOps.loadEnvironmentTools(project.projectType);
    }
  };

  const showWorkspaceLayout =
    project.projectPath !== null || hasActiveTab || view.activeSidebarPanel === "search";

  let mainView;
  if (view.currentView === "home") {
    mainView = (
      <HomePage
        handleNewFile={editor.handleNewFile}
        handleOpenProject={() => void handleOpenProject()}
        handleCloneRepository={clone.openCloneDialog}
      />
    );
  } else if (showWorkspaceLayout) {
    mainView = (
      <WorkspaceLayout
        explorerVisible={view.explorerVisible}
        sidebarWidth={view.sidebarWidth}
        setSidebarWidth={view.setSidebarWidth}
        terminalVisible={view.terminalVisible}
        terminalSize={view.terminalSize}
        setTerminalSize={view.setTerminalSize}
        sidePanel={
          <SidePanels
            activeSidebarPanel={view.activeSidebarPanel}
            projectPath={project.projectPath}
            workspacePreparing={project.workspacePreparing}
            workspacePreparationStep={project.workspacePreparationStep}
            panels={{
              explorer: (
                <ExplorerPanel
                  projectPath={project.projectPath}
                  projectName={project.projectName}
                  projectFiles={project.projectFiles}
                  projectFilesLoading={project.projectFilesLoading}
                  expandedFolders={project.expandedFolders}
                  folderContents={project.folderContents}
                  activePath={editor.activeTab}
                  handleOpenFile={fileTree.handleOpenFile}
                  handleOpenProject={() => void handleOpenProject()}
                  openCloneDialog={clone.openCloneDialog}
                />
              ),
              search: (
                <SearchPanel
                  search={{ ...search, replaceInProject: replaceAndNotify }}
                  projectPath={project.projectPath}
                  openSearchResult={searchHit.openSearchResult}
                  searchInputRef={searchInputRef}
                />
              ),
              git: (
                <GitPanel
                  git={git}
                  projectPath={project.projectPath}
                  openCloneDialog={clone.openCloneDialog}
                />
              ),
              devices: (
                <DevicesPanel
                  devices={project.devices}
                  devicesLoading={project.devicesLoading}
                  runTargets={project.runTargets}
                  selectedTarget={project.selectedTarget}
                  setSelectedTarget={projectOps.setSelectedTarget}
                  detectDevices={() => void projectOps.detectDevices()}
                />
              ),
              builds: <BuildsPanel builds={builds} />,
              settings: (
                <SettingsPanel
                  editorPreferences={editorPreferences}
                  setters={preferenceSetters}
                  resetTerminalSize={() => view.setTerminalSize(defaultTerminalSize)}
                />
              ),
            }}
          />
        }
        editorPanel={
          <EditorPanel
            openTabs={editor.openTabs}
            activeTab={editor.activeTab}
            setActiveTab={editor.setActiveTab}
            requestCloseTab={editor.requestCloseTab}
            onChange={editor.handleEditorChange}
            editorRef={editor.editorRef}
            preferences={editorPreferences}
            onEditorMount={() => setEditorReadyCount((count) => count + 1)}
          />
        }
        bottomPanel={
          <BottomPanel
            terminalTab={view.terminalTab}
            setTerminalTab={setTerminalTab}
            terminalPosition="bottom"
            editorTheme={editorPreferences.editorTheme}
            flutterOutput={run.flutterOutput}
            setFlutterOutput={setFlutterOutput}
            projectPath={project.projectPath}
            defaultTerminalPath={defaultTerminalPath}
            terminalSessions={terminals.terminalSessions}
            activeTerminalId={terminals.activeTerminalId}
            setActiveTerminalId={terminals.setActiveTerminalId}
            createTerminal={terminals.createTerminal}
            closeTerminalSession={(id) => void terminals.closeTerminalSession(id)}
            renameTerminalSession={terminals.renameTerminalSession}
            terminalActionsRef={terminals.terminalActionsRef}
            closeTerminalPanel={() => void terminals.closeTerminalPanel()}
            visible={view.terminalVisible}
          />
        }
      />
    );
  } else {
    mainView = (
      <WorkspaceEmpty
        handleOpenProject={() => void handleOpenProject()}
        openCloneDialog={clone.openCloneDialog}
      />
    );
  }

  return (
    <div className="studio-shell" data-theme={editorPreferences.editorTheme}>
      <TitleBar
        activeMenu={view.activeMenu}
        setActiveMenu={view.setActiveMenu}
        handleNewProject={handleNewProject}
        menuContext={menuContext}
      />
      <div className="studio-body">
        <ActivityBar
          currentView={view.currentView}
          explorerVisible={view.explorerVisible}
          activeSidebarPanel={view.activeSidebarPanel}
          selectSidePanel={view.selectSidePanel}
        />
        <main className="main-area">
          {mainView}
          <RunFailureDialog
            runError={run.runError}
            runDiagnosis={diagnosis.runDiagnosis}
            runDiagnosisLoading={diagnosis.runDiagnosisLoading}
            setRunError={run.setRunError}
            setRunDiagnosis={diagnosis.setRunDiagnosis}
            setTerminalTab={setTerminalTab as (tab: BottomPanelTab) => void}
            setDoctorFixConfirmation={doctor.setDoctorFixConfirmation}
          />
          <CloneDialog clone={clone} />
        </main>
        <UnsavedChangesDialog
          open={editor.unsavedDialogOpen}
          fileCount={editor.unsavedFileCount}
          mode={editor.unsavedDialogMode}
          isSaving={editor.isSaving}
          onCancel={editor.cancelUnsavedChanges}
          onDontSave={editor.discardUnsavedChanges}
          onSave={() => void editor.saveUnsavedChanges()}
        />
      </div>
      <StatusBar
        projectName={project.projectName}
        projectType={project.projectType}
        setup={project}
        runTargets={project.runTargets}
        selectedTarget={project.selectedTarget}
        setSelectedTarget={projectOps.setSelectedTarget}
        flutterRunning={run.flutterRunning}
        runFlutterProject={() => void run.runFlutterProject()}
        flutterHotReload={() => void run.flutterHotReload()}
        flutterHotRestart={() => void run.flutterHotRestart()}
        stopFlutterProject={() => void run.stopFlutterProject()}
        isSaving={editor.isSaving}
        handleSaveFile={editor.handleSaveFile}
        showTerminalPanel={() => setTerminalVisible(true)}
        redetectProject={() => void redetectProject()}
        recheckTools={recheckTools}
        moreActions={{
          hasActiveTab,
          handleSaveFileAs: editor.handleSaveFileAs,
          handleSaveAll: editor.handleSaveAll,
          onFormatDocument: () => {},
          runBuild: (target) => void builds.runBuild(target),
          onProjectDoctor: diagnoseFlutterOutput,
          showGitStatus: () => view.selectSidePanel("git"),
          showKeyboardShortcuts,
          showSettings: () => view.selectSidePanel("settings"),
          showAbout,
        }}
      />
      <DoctorModal
        {...doctor}
        // Once a fix runs, the diagnosis it answers is out of date.
        applySafeFix={(...fix) => {
          closeRunFailure();
          return doctor.applySafeFix(...fix);
        }}
        openProjectFileInEditor={editor.openProjectFileInEditor}
      />
    </div>
  );
}
