import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";

import { describeError } from "../../base/describeError";
import type { FileEntry, ProjectDetection, RunTarget, ToolStatus } from "../../bridge";
import { dialog, invoke } from "../../bridge";

import { openNewWindow } from "./openNewWindow";

export const openingSteps = {
  opening: "Opening project...",
  detecting: "Detecting project...",
  loadingFiles: "Loading project files...",
  checkingEnvironment: "Checking environment...",
  detectingDevices: "Detecting Flutter devices...",
  preparingTargets: "Preparing Flutter targets...",
  ready: "Ready",
  failed: "Failed to prepare workspace",
} as const;

export interface ProjectState {
  projectPath: string | null;
  // The last detection of the open project; a failed re-detection keeps it beside the error.
  projectDetection: ProjectDetection | null;
  projectDetectionLoading: boolean;
  projectDetectionError: string | null;
  environmentTools: ToolStatus[];
  environmentLoading: boolean;
  environmentError: string | null;
  projectFiles: FileEntry[];
  projectFilesLoading: boolean;
  workspacePreparing: boolean;
  workspacePreparationStep: string;
  devices: RunTarget[];
  devicesLoading: boolean;
  runTargets: RunTarget[];
  selectedTarget: string;
}

export interface ProjectOperations {
  openProject: (path: string) => Promise<void>;
  runProjectDetection: (path: string) => Promise<ProjectDetection>;
  loadEnvironmentTools: (projectType: string | null, path: string | null) => Promise<void>;
  detectDevices: () => Promise<void>;
  setSelectedTarget: (id: string) => void;
  // Lists the project folder again (after the page's own writes) without showing it as
  // loading, so that the tree keeps its place.
  refreshProjectFiles: () => Promise<void>;
  // The folder dialog: the chosen folder opens here, or in a new window when this one already
  // shows a project.
  handleOpenProject: () => Promise<void>;
  // Detection again, then the tools of the newly detected type; a failure stays in
  // projectDetectionError.
  redetectProject: () => Promise<void>;
  // The tools of the last detected type again.
  recheckTools: () => void;
}

interface ProjectOpeningOptions {
  // Resets the state that other parts of the page own, in the same render as the project's own
  // reset: tabs, file tree, Flutter output and run flag, bottom panel and view.
  onOpeningReset: () => void;
}

const pause = (milliseconds: number) =>
  new Promise<void>((resolve) => setTimeout(resolve, milliseconds));

// The open project of one window and the sequence that opens it: detection, file listing,
// environment check and, for Flutter projects, devices and run targets.
export function useProjectOpening({
  onOpeningReset,
}: ProjectOpeningOptions): [ProjectState, ProjectOperations] {
  const [projectPath, setProjectPath] = useState<string | null>(null);
  const [projectDetection, setProjectDetection] = useState<ProjectDetection | null>(null);
  const [projectDetectionLoading, setProjectDetectionLoading] = useState(false);
  const [projectDetectionError, setProjectDetectionError] = useState<string | null>(null);
  const [environmentTools, setEnvironmentTools] = useState<ToolStatus[]>([]);
  const [environmentLoading, setEnvironmentLoading] = useState(false);
  const [environmentError, setEnvironmentError] = useState<string | null>(null);
  const [projectFiles, setProjectFiles] = useState<FileEntry[]>([]);
  const [projectFilesLoading, setProjectFilesLoading] = useState(false);
  const [workspacePreparing, setWorkspacePreparing] = useState(false);
  const [workspacePreparationStep, setWorkspacePreparationStep] = useState<string>(
    openingSteps.opening,
  );
  const [devices, setDevices] = useState<RunTarget[]>([]);
  const [devicesLoading, setDevicesLoading] = useState(false);
  const [runTargets, setRunTargets] = useState<RunTarget[]>([]);
  const [selectedTarget, setSelectedTarget] = useState("");

  // The folder being opened or open: an answer about an earlier one is dropped.
  const openPath = useRef<string | null>(null);
  const onOpeningResetRef = useRef(onOpeningReset);
  useLayoutEffect(() => {
    onOpeningResetRef.current = onOpeningReset;
  });

  const runProjectDetection = useCallback(async (path: string) => {
    setProjectDetectionLoading(true);
    setProjectDetectionError(null);
    try {
      const detection = await invoke("detect_project", { path });
      setProjectDetection(detection);
      return detection;
    } catch (error) {
      setProjectDetectionError(describeError(error));
      throw error;
    } finally {
      setProjectDetectionLoading(false);
    }
  }, []);

  // The project's own pinned SDK is the one checked, as for every command about it.
  const loadEnvironmentTools = useCallback(async (type: string | null, path: string | null) => {
    setEnvironmentLoading(true);
    setEnvironmentTools([]);
    setEnvironmentError(null);
    try {
      setEnvironmentTools(
        await invoke("check_environment", { projectType: type, projectPath: path }),
      );
    } catch (error) {
      console.error("Failed to check environment:", error);
      setEnvironmentError(describeError(error));
    } finally {
      setEnvironmentLoading(false);
    }
  }, []);

  const detectDevices = useCallback(async () => {
    setDevicesLoading(true);
    try {
      setDevices(await invoke("detect_devices", {}));
    } catch (error) {
      console.error("Failed to detect devices:", error);
      setDevices([]);
    } finally {
      setDevicesLoading(false);
    }
  }, []);

  const openProject = useCallback(
    async (path: string) => {
      openPath.current = path;
      setProjectPath(path);
      setProjectDetection(null);
      setProjectDetectionError(null);
      setEnvironmentTools([]);
      setEnvironmentLoading(false);
      setEnvironmentError(null);
      setProjectFiles([]);
      setRunTargets([]);
      setSelectedTarget("");
      setProjectFilesLoading(true);
      setWorkspacePreparationStep(openingSteps.opening);
      setWorkspacePreparing(true);
      onOpeningResetRef.current();

      // Let the workspace show before the first call.
      await pause(0);
      try {
        setWorkspacePreparationStep(openingSteps.detecting);
        console.info("[OPEN] detecting project");
        const detection = await runProjectDetection(path);
        console.info("[OPEN] project detected");

        setWorkspacePreparationStep(openingSteps.loadingFiles);
        console.info("[OPEN] loading project files");
        setProjectFiles(await invoke("list_project_files", { path }));
        setProjectFilesLoading(false);
        console.info("[OPEN] project files loaded");

        setWorkspacePreparationStep(openingSteps.checkingEnvironment);
        console.info("[OPEN] checking environment");
        await loadEnvironmentTools(detection.project_type, path);
        console.info("[OPEN] environment finished");

        if (detection.framework === "flutter") {
          setWorkspacePreparationStep(openingSteps.detectingDevices);
          await detectDevices();
          setWorkspacePreparationStep(openingSteps.preparingTargets);
          const targets = await invoke("detect_run_targets", { projectPath: path });
          setRunTargets(targets);
          if (targets.length > 0) {
            setSelectedTarget(targets[0].id);
          }
        } else {
          setDevices([]);
          setRunTargets([]);
          setSelectedTarget("");
        }

        setWorkspacePreparationStep(openingSteps.ready);
        await pause(150);
        setWorkspacePreparing(false);
      } catch (error) {
        console.error("[OPEN] FAILED:", error);
        window.alert(`Could not open project: ${describeError(error)}`);
        setProjectFilesLoading(false);
        setWorkspacePreparationStep(openingSteps.failed);
        setWorkspacePreparing(false);
      }
    },
    [detectDevices, loadEnvironmentTools, runProjectDetection],
  );

  const refreshProjectFiles = useCallback(async () => {
    const path = openPath.current;
    if (path === null || projectFilesLoading) {
      return;
    }
    try {
      const files = await invoke("list_project_files", { path });
      if (openPath.current === path) {
        setProjectFiles(files);
      }
    } catch (error) {
      console.error("Failed to load project files:", error);
    }
  }, [projectFilesLoading]);

  const handleOpenProject = useCallback(async () => {
    try {
      const chosen = await dialog.open({ title: "Open Project", directory: true, multiple: false });
      if (typeof chosen !== "string") {
        return;
      }
      if (projectPath !== null) {
        openNewWindow(chosen);
      } else {
        await openProject(chosen);
      }
    } catch (error) {
      console.error("Failed to open project:", error);
    }
  }, [openProject, projectPath]);

  const redetectProject = useCallback(async () => {
    if (projectPath === null) {
      return;
    }
    try {
      const detection = await runProjectDetection(projectPath);
      await loadEnvironmentTools(detection.project_type, projectPath);
    } catch {
      // The text stays in projectDetectionError and shows in the popover.
    }
  }, [loadEnvironmentTools, projectPath, runProjectDetection]);

  const projectType = projectDetection?.project_type;
  const recheckTools = useCallback(() => {
    if (projectType) {
      void loadEnvironmentTools(projectType, projectPath);
    }
  }, [loadEnvironmentTools, projectPath, projectType]);

  const state: ProjectState = {
    projectPath,
    projectDetection,
    projectDetectionLoading,
    projectDetectionError,
    environmentTools,
    environmentLoading,
    environmentError,
    projectFiles,
    projectFilesLoading,
    workspacePreparing,
    workspacePreparationStep,
    devices,
    devicesLoading,
    runTargets,
    selectedTarget,
  };
  const operations = useMemo<ProjectOperations>(
    () => ({
      openProject,
      runProjectDetection,
      loadEnvironmentTools,
      detectDevices,
      setSelectedTarget,
      refreshProjectFiles,
      handleOpenProject,
      redetectProject,
      recheckTools,
    }),
    [
      detectDevices,
      handleOpenProject,
      loadEnvironmentTools,
      openProject,
      recheckTools,
      redetectProject,
      refreshProjectFiles,
      runProjectDetection,
    ],
  );
  return [state, operations];
}
