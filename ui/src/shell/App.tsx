import { BuildsPanel, DevicesPanel } from "../features/devices";
import { PageDialogHost } from "../features/dialog";
import { DoctorModal, RunFailureDialog } from "../features/doctor";
import { EditorPanel, UnsavedChangesDialog } from "../features/editor";
import { ExplorerPanel } from "../features/explorer";
import { GitPanel } from "../features/git";
import { CloneDialog, HomePage } from "../features/home";
import { SettingsPanel } from "../features/preferences";
import { SearchPanel } from "../features/search";
import { ActivityBar, SidePanels } from "../features/sidebar";
import { BottomPanel } from "../features/terminal";

import { showAbout, showKeyboardShortcuts } from "./alerts";
import { StatusBar } from "./StatusBar";
import { TitleBar } from "./TitleBar";
import { useWorkbench } from "./useWorkbench";
import { defaultTerminalSize } from "./useWorkbenchView";
import { WorkspaceEmpty } from "./WorkspaceEmpty";
import { WorkspaceLayout } from "./WorkspaceLayout";
import "./theme.css";
import "./App.css";

// The root of a window's page: the frame of the workbench and the part in each place.
export function App() {
  const bench = useWorkbench();
  const { project, projectOps, view, editor, run, terminals, diagnosis, doctor } = bench;
  const { editorPreferences, clone, hasActiveTab } = bench;

  const showWorkspaceLayout =
    project.projectPath !== null || hasActiveTab || view.activeSidebarPanel === "search";

  const sidePanels = {
    explorer: (
      <ExplorerPanel
        projectPath={project.projectPath}
        projectName={project.projectDetection?.project_name ?? null}
        projectFiles={project.projectFiles}
        projectFilesLoading={project.projectFilesLoading}
        expandedFolders={bench.fileTree.expandedFolders}
        folderContents={bench.fileTree.folderContents}
        activePath={editor.activeTab}
        handleOpenFile={bench.fileTree.handleOpenFile}
        handleOpenProject={bench.openProject}
        openCloneDialog={clone.openCloneDialog}
      />
    ),
    search: (
      <SearchPanel
        search={bench.search}
        projectPath={project.projectPath}
        openSearchResult={bench.searchHit.openSearchResult}
        searchInputRef={bench.searchCommands.searchInputRef}
      />
    ),
    git: (
      <GitPanel
        git={bench.git}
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
    builds: <BuildsPanel builds={bench.builds} />,
    settings: (
      <SettingsPanel
        editorPreferences={editorPreferences}
        setters={bench.preferenceSetters}
        resetTerminalSize={() => view.setTerminalSize(defaultTerminalSize)}
      />
    ),
  };

  let mainView;
  if (view.currentView === "home") {
    mainView = (
      <HomePage
        handleNewFile={editor.handleNewFile}
        handleOpenProject={bench.openProject}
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
            panels={sidePanels}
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
            focusClaimRef={editor.focusClaimRef}
          />
        }
        bottomPanel={
          <BottomPanel
            terminalTab={view.terminalTab}
            showTab={view.setTerminalTab}
            terminalPosition="bottom"
            editorTheme={editorPreferences.editorTheme}
            flutterOutput={run.flutterOutput}
            clearOutput={run.clearOutput}
            projectPath={project.projectPath}
            defaultTerminalPath={bench.defaultTerminalPath}
            terminalSessions={terminals.terminalSessions}
            activeTerminalId={terminals.activeTerminalId}
            selectTerminal={terminals.selectTerminal}
            createTerminal={terminals.createTerminal}
            closeTerminalSession={(id) => void terminals.closeTerminalSession(id)}
            renameTerminalSession={terminals.renameTerminalSession}
            terminalActionsRef={terminals.terminalActionsRef}
            closeTerminalPanel={bench.closeTerminalPanel}
            visible={view.terminalVisible}
          />
        }
      />
    );
  } else {
    mainView = (
      <WorkspaceEmpty
        handleOpenProject={bench.openProject}
        openCloneDialog={clone.openCloneDialog}
      />
    );
  }

  return (
    <div className="studio-shell" data-theme={editorPreferences.editorTheme}>
      <TitleBar
        activeMenu={view.activeMenu}
        setActiveMenu={view.setActiveMenu}
        handleNewProject={bench.newProject}
        menuContext={bench.menuContext}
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
            diagnosis={diagnosis}
            showOutput={bench.showOutput}
            proposeFix={doctor.proposeFix}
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
        showTerminalPanel={() => view.setTerminalVisible(true)}
        redetectProject={() => void projectOps.redetectProject()}
        recheckTools={projectOps.recheckTools}
        moreActions={{
          hasActiveTab,
          handleSaveFileAs: editor.handleSaveFileAs,
          handleSaveAll: editor.handleSaveAll,
          onFormatDocument: () => {},
          runBuild: (target) => void bench.builds.runBuild(target),
          onProjectDoctor: bench.diagnoseRunOutput,
          showGitStatus: () => view.selectSidePanel("git"),
          showKeyboardShortcuts,
          showSettings: () => view.selectSidePanel("settings"),
          showAbout,
        }}
      />
      <DoctorModal
        fix={doctor}
        openProjectFileInEditor={bench.openFixFile}
        // A re-check shows its diagnosis in the run-failure panel.
        recheck={bench.diagnoseRunOutput}
      />
      <PageDialogHost />
    </div>
  );
}
