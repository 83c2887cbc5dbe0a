import { useState } from "react";

import type { BottomPanelTab } from "../base/workbench";
import { appWindow } from "../bridge";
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
import { openNewWindow, useProjectOpening } from "../features/project";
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
import { StatusBar } from "./StatusBar";
import { TitleBar } from "./TitleBar";
import { useSearchPanelCommands } from "./useSearchPanelCommands";
import { useShortcuts } from "./useShortcuts";
import { initialTerminalPath, useStartup } from "./useStartup";
import { useTerminalSessions } from "./useTerminalSessions";
import { defaultTerminalSize, useWorkbenchView } from "./useWorkbenchView";
import { windowSessionKey } from "./windowSessionKey";
import { WorkspaceEmpty } from "./WorkspaceEmpty";
import { WorkspaceLayout } from "./WorkspaceLayout";
import "./theme.css";
import "./App.css";

// The root of a window's page: composes the state of every part and lays out the frame.
export function App() {
  const [editorPreferences, preferenceSetters] = useEditorPreferences();
  const [defaultTerminalPath, setDefaultTerminalPath] = useState(initialTerminalPath);

  const [project, projectOps] = useProjectOpening({
    // Everything else that a project opening resets, in the same render as the project's own.
    onOpeningReset: () => {
      editor.dropAllTabs();
      fileTree.resetFileTree();
      run.setFlutterOutput([]);
      run.setFlutterRunning(false);
      view.setTerminalTab("terminal");
      view.setTerminalVisible(true);
      view.setCurrentView("workspace");
      view.setExplorerVisible(true);
    },
  });
  const view = useWorkbenchView(projectOps.detectDevices);
  const { setTerminalTab, setTerminalVisible, setCurrentView } = view;
  const git = useSourceControl(project.projectPath, view.activeSidebarPanel === "git");
  const editor = useEditorTabs({
    projectPath: project.projectPath,
    setCurrentView,
    onFileWritten: git.projectFilesChanged,
  });
  const fileTree = useFileTree({
    projectPath: project.projectPath,
    openProjectFileInEditor: editor.openProjectFileInEditor,
  });
  const diagnosis = useRunDiagnosis(project.projectPath);
  const run = useFlutterRun({
    projectPath: project.projectPath,
    selectedTarget: project.selectedTarget,
    setTerminalTab,
    clearRunError: () => diagnosis.setRunError(null),
    showRunFailure: diagnosis.showRunFailure,
  });
  const [windowKey] = useState(windowSessionKey);
  const terminals = useTerminalSessions({
    windowKey,
    setTerminalTab,
    setTerminalVisible,
    setCurrentView,
  });
  const { flutterOutput } = run;
  const getFlutterOutput = () => flutterOutput.join("\n");
  const doctor = useProjectDoctor({ projectPath: project.projectPath, getFlutterOutput });
  // Open tabs of the files a Replace All rewrote follow the disk, and so does the change list.
  const search = useProjectSearch(project.projectPath, (replaced) => {
    void editor.reloadChangedFiles(replaced.map((file) => file.file_path));
    git.projectFilesChanged();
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
  const showOutput = () => setTerminalTab("output");
  const builds = useBuilds({
    projectPath: project.projectPath,
    setFlutterOutput: run.setFlutterOutput,
    showOutput,
  });
  // A clone opens as this window's project, with its file tree in the side panel.
  const clone = useCloneDialog((path) => {
    view.setActiveSidebarPanel("explorer");
    return projectOps.openProject(path);
  });

  useStartup(setDefaultTerminalPath, (path) => void projectOps.openProject(path));

  const handleOpenProject = () => void projectOps.handleOpenProject();
  const handleNewProject = () => {
    setCurrentView("home");
    view.setActiveSidebarPanel("explorer");
  };
  const closeWindow = () => void appWindow.close().catch(() => {});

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
    closeTerminalPanel: () => void terminals.closeTerminalPanel(),
    focusTerminal: terminals.focusTerminal,
    selectSidePanel: view.selectSidePanel,
    focusSearchInput: searchCommands.focusSearchInput,
    openSearchReplace: searchCommands.openSearchReplace,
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
    handleOpenProject,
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
    closeTerminalPanel: () => void terminals.closeTerminalPanel(),
    focusTerminal: terminals.focusTerminal,
    clearTerminal: terminals.clearTerminal,
    showKeyboardShortcuts,
    showAbout,
  };

  const showWorkspaceLayout =
    project.projectPath !== null || hasActiveTab || view.activeSidebarPanel === "search";

  let mainView;
  if (view.currentView === "home") {
    mainView = (
      <HomePage
        handleNewFile={editor.handleNewFile}
        handleOpenProject={handleOpenProject}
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
                  expandedFolders={fileTree.expandedFolders}
                  folderContents={fileTree.folderContents}
                  activePath={editor.activeTab}
                  handleOpenFile={fileTree.handleOpenFile}
                  handleOpenProject={handleOpenProject}
                  openCloneDialog={clone.openCloneDialog}
                />
              ),
              search: (
                <SearchPanel
                  search={search}
                  projectPath={project.projectPath}
                  openSearchResult={searchHit.openSearchResult}
                  searchInputRef={searchCommands.searchInputRef}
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
            onEditorMount={editor.handleEditorMount}
          />
        }
        bottomPanel={
          <BottomPanel
            terminalTab={view.terminalTab}
            setTerminalTab={setTerminalTab}
            terminalPosition="bottom"
            editorTheme={editorPreferences.editorTheme}
            flutterOutput={run.flutterOutput}
            setFlutterOutput={run.setFlutterOutput}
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
        handleOpenProject={handleOpenProject}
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
            runError={diagnosis.runError}
            runDiagnosis={diagnosis.runDiagnosis}
            runDiagnosisLoading={diagnosis.runDiagnosisLoading}
            setRunError={diagnosis.setRunError}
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
        redetectProject={() => void projectOps.redetectProject()}
        recheckTools={projectOps.recheckTools}
        moreActions={{
          hasActiveTab,
          handleSaveFileAs: editor.handleSaveFileAs,
          handleSaveAll: editor.handleSaveAll,
          onFormatDocument: () => {},
          runBuild: (target) => void builds.runBuild(target),
          // The doctor on what the run has printed so far, shown in the run-failure panel.
          onProjectDoctor: () => diagnosis.showRunFailure(getFlutterOutput()),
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
          diagnosis.closeRunFailure();
          return doctor.applySafeFix(...fix);
        }}
        openProjectFileInEditor={editor.openProjectFileInEditor}
        // A re-check shows its diagnosis in the run-failure panel.
        analyzeProjectDoctor={async () => diagnosis.showRunFailure(getFlutterOutput())}
      />
    </div>
  );
}
