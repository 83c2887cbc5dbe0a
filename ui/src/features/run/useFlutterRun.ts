import { useCallback, useEffect, useEffectEvent, useState } from "react";

import { describeError } from "../../base/describeError";
import { outputText } from "../../base/outputText";
import type { BottomPanelTab } from "../../base/workbench";
import { invoke, listenUntilStopped } from "../../bridge";

interface FlutterRunOptions {
  projectPath: string | null;
  selectedTarget: string;
  setTerminalTab: (tab: BottomPanelTab) => void;
  // The run-failure panel: closed when a run starts, opened on a failed start.
  clearRunError: () => void;
  showRunFailure: (errorText: string) => void;
}

export interface FlutterRun {
  flutterRunning: boolean;
  flutterOutput: string[];
  // The output as one text, as the Output view shows it.
  outputText: () => string;
  // Shows these pieces in place of the output.
  replaceOutput: (pieces: string[]) => void;
  clearOutput: () => void;
  // Forgets the output and the running flag, as for a newly opened project.
  resetRun: () => void;
  runFlutterProject: () => Promise<void>;
  flutterHotReload: () => Promise<void>;
  flutterHotRestart: () => Promise<void>;
  stopFlutterProject: () => Promise<void>;
}

// The Flutter run as the page sees it: the output pieces of the Output view, the running flag
// (cleared when the run's process ends by itself) and the four run operations.
export function useFlutterRun({
  projectPath,
  selectedTarget,
  setTerminalTab,
  clearRunError,
  showRunFailure,
}: FlutterRunOptions): FlutterRun {
  const [flutterRunning, setFlutterRunning] = useState(false);
  const [flutterOutput, setFlutterOutput] = useState<string[]>([]);

  const append = useCallback(
    (piece: string) => setFlutterOutput((pieces) => [...pieces, piece]),
    [],
  );
  const showOutput = useCallback(() => setTerminalTab("output"), [setTerminalTab]);

  // Every window hears the end of the run; only the one that shows it running acts. A failed
  // end is diagnosed once the render has taken in every line printed before the end.
  const [failedEnd, setFailedEnd] = useState(0);
  const onRunEnded = useEffectEvent((success: boolean) => {
    if (!flutterRunning) {
      return;
    }
    setFlutterRunning(false);
    if (!success) {
      setFailedEnd((count) => count + 1);
    }
  });
  const diagnoseOutput = useEffectEvent(() => showRunFailure(outputText(flutterOutput)));
  useEffect(() => {
    if (failedEnd > 0) {
      diagnoseOutput();
    }
  }, [failedEnd]);
  useEffect(() => listenUntilStopped("flutter-exit", (event) => onRunEnded(event.success)), []);

  // Every window hears every run's lines; only the window that started the run shows them.
  const onRunOutput = useEffectEvent((line: string) => {
    if (!flutterRunning) {
      return;
    }
    setFlutterOutput((pieces) => [...pieces, `${line}\n`]);
    setTerminalTab("output");
  });
  useEffect(() => listenUntilStopped("flutter-output", (line) => onRunOutput(line)), []);

  const runFlutterProject = useCallback(async () => {
    if (!projectPath) {
      return;
    }
    if (!selectedTarget) {
      setFlutterOutput(["No run target selected.\n"]);
      showOutput();
      return;
    }
    clearRunError();
    setFlutterRunning(true);
    setFlutterOutput([`Starting project on ${selectedTarget}...\n`]);
    showOutput();
    try {
      const answer = await invoke("run_flutter_project", { projectPath, deviceId: selectedTarget });
      append(`${answer}\n`);
    } catch (error) {
      console.error("Failed to run Flutter project:", error);
      const text = describeError(error);
      setFlutterRunning(false);
      setFlutterOutput([`Failed to run Flutter project:\n${text}\n`]);
      showOutput();
      showRunFailure(text);
    }
  }, [append, clearRunError, projectPath, selectedTarget, showOutput, showRunFailure]);

  const sendKey = useCallback(
    async (command: "flutter_hot_reload" | "flutter_hot_restart", failure: string) => {
      if (!flutterRunning) {
        return;
      }
      try {
        const answer = await invoke(command, {});
        showOutput();
        append(`${answer}\n`);
      } catch (error) {
        console.error(failure, error);
        showOutput();
        append(`${failure}\n${describeError(error)}\n`);
      }
    },
    [append, flutterRunning, showOutput],
  );

  const flutterHotReload = useCallback(
    () => sendKey("flutter_hot_reload", "Hot reload failed:"),
    [sendKey],
  );
  const flutterHotRestart = useCallback(
    () => sendKey("flutter_hot_restart", "Hot restart failed:"),
    [sendKey],
  );

  const stopFlutterProject = useCallback(async () => {
    try {
      await invoke("stop_flutter_project", {});
      setFlutterRunning(false);
      append("Flutter project stopped.\n");
      showOutput();
    } catch (error) {
      console.error("Failed to stop Flutter project:", error);
      append(`Failed to stop Flutter project:\n${describeError(error)}\n`);
      showOutput();
    }
  }, [append, showOutput]);

  const wholeOutput = () => outputText(flutterOutput);
  const clearOutput = useCallback(() => setFlutterOutput([]), []);
  const resetRun = useCallback(() => {
    setFlutterOutput([]);
    setFlutterRunning(false);
  }, []);

  return {
    flutterRunning,
    flutterOutput,
    outputText: wholeOutput,
    replaceOutput: setFlutterOutput,
    clearOutput,
    resetRun,
    runFlutterProject,
    flutterHotReload,
    flutterHotRestart,
    stopFlutterProject,
  };
}
