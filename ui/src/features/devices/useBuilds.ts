import { useCallback, useRef, useState } from "react";

import { describeError } from "../../base/describeError";
import { invoke } from "../../bridge";

export type BuildMode = "debug" | "profile" | "release";
export type BuildTarget = "apk" | "appbundle" | "web" | "windows";

export interface Builds {
  buildMode: BuildMode;
  setBuildMode: (mode: BuildMode) => void;
  buildRunning: boolean;
  buildStatus: string | null;
  buildError: string | null;
  buildArtifact: string | null;
  runBuild: (target: BuildTarget) => Promise<void>;
}

interface BuildsOptions {
  projectPath: string | null;
  // The run output list; a finished build's output replaces it.
  setFlutterOutput: (pieces: string[]) => void;
  // Shows the bottom panel's output tab.
  showOutput: () => void;
}

// The builds panel's state, owned by the shell: the mode, and one build at a time.
export function useBuilds({ projectPath, setFlutterOutput, showOutput }: BuildsOptions): Builds {
  const [buildMode, setBuildMode] = useState<BuildMode>("debug");
  const [buildRunning, setBuildRunning] = useState(false);
  const [buildStatus, setBuildStatus] = useState<string | null>(null);
  const [buildError, setBuildError] = useState<string | null>(null);
  const [buildArtifact, setBuildArtifact] = useState<string | null>(null);
  // Two clicks in one render must not start two builds.
  const running = useRef(false);

  const runBuild = useCallback(
    async (target: BuildTarget) => {
      if (projectPath === null || running.current) {
        return;
      }
      running.current = true;
      setBuildRunning(true);
      setBuildStatus(`Building ${target}...`);
      setBuildError(null);
      setBuildArtifact(null);
      try {
        const result = await invoke("flutter_build", { projectPath, target, mode: buildMode });
        setBuildStatus("Build succeeded");
        setBuildArtifact(result.artifact_path);
        setFlutterOutput([result.output]);
        showOutput();
      } catch (error) {
        const text = describeError(error);
        setBuildStatus("Build failed");
        setBuildError(text);
        // A failed build answers with its log; it belongs in the Output view.
        setFlutterOutput([text]);
        showOutput();
      } finally {
        running.current = false;
        setBuildRunning(false);
      }
    },
    [buildMode, projectPath, setFlutterOutput, showOutput],
  );

  return {
    buildMode,
    setBuildMode,
    buildRunning,
    buildStatus,
    buildError,
    buildArtifact,
    runBuild,
  };
}
