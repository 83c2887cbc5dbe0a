import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { describeError } from "../../base/describeError";
import type { DoctorReport, Unlisten } from "../../bridge";
import { invoke, listen } from "../../bridge";

import { doctorFixStageOf, doctorFixStages, safeDoctorFixesOf } from "./doctorFixes";
import type {
  DoctorFixBatchResult,
  DoctorFixConfirmation,
  DoctorFixResult,
  SafeDoctorFix,
} from "./doctorFixes";

type SafeFixEvent =
  "safe-fix:status" | "safe-fix:output" | "safe-fix:completed" | "safe-fix:failed";

// The fix side as the modal and its dialogs show it.
export interface DoctorFixState {
  doctorFixConfirmation: DoctorFixConfirmation | null;
  doctorFixOutput: string[];
  doctorFixStatus: string;
  doctorFixRunning: boolean;
  doctorFixResult: DoctorFixResult | null;
  doctorFixBatchResults: DoctorFixBatchResult[];
  doctorFixStartedAt: number | null;
  doctorFixElapsed: number;
  doctorFixStage: number;
  doctorFixStages: readonly string[];
}

export interface DoctorFixActions {
  // Shows the fix for the user to confirm (or, for a guided fix, to follow).
  proposeFix: (confirmation: DoctorFixConfirmation) => void;
  // Closes the fix and forgets its progress and result.
  closeFix: () => void;
  // Runs the confirmed fix, showing its progress from the start.
  startSafeFix: (confirmation: DoctorFixConfirmation) => Promise<void>;
}

export interface ProjectDoctor extends DoctorFixState, DoctorFixActions {
  doctorReport: DoctorReport | null;
  doctorLoading: boolean;
  analyzeProjectDoctor: () => Promise<void>;
  safeDoctorFixes: SafeDoctorFix[];
  applySafeFix: (
    fixType: string,
    packageName?: string | null,
    candidateVersion?: string | null,
  ) => Promise<void>;
  applyAllSafeFixes: (fixes: SafeDoctorFix[]) => Promise<void>;
}

interface ProjectDoctorOptions {
  projectPath: string | null;
  // The Flutter output pieces joined with a line feed.
  getFlutterOutput: () => string;
  // Once a fix runs, whatever showed the diagnosis it answers is out of date.
  onFixStarted?: () => void;
  // A fix has ended, done or not: it may have written project files (pubspec.yaml, the lock).
  onFixEnded?: () => void;
}

// The project doctor over the whole Flutter output, and the safe fixes with their progress
// as the back end's safe-fix events report it (every window receives every fix's events).
export function useProjectDoctor({
  projectPath,
  getFlutterOutput,
  onFixStarted,
  onFixEnded,
}: ProjectDoctorOptions): ProjectDoctor {
  const [doctorReport, setDoctorReport] = useState<DoctorReport | null>(null);
  const [doctorLoading, setDoctorLoading] = useState(false);
  const [doctorFixConfirmation, setDoctorFixConfirmation] = useState<DoctorFixConfirmation | null>(
    null,
  );
  const [doctorFixOutput, setDoctorFixOutput] = useState<string[]>([]);
  const [doctorFixStatus, setDoctorFixStatus] = useState("");
  const [doctorFixRunning, setDoctorFixRunning] = useState(false);
  const [doctorFixResult, setDoctorFixResult] = useState<DoctorFixResult | null>(null);
  const [doctorFixBatchResults, setDoctorFixBatchResults] = useState<DoctorFixBatchResult[]>([]);
  const [doctorFixStartedAt, setDoctorFixStartedAt] = useState<number | null>(null);
  const [doctorFixElapsed, setDoctorFixElapsed] = useState(0);
  // The batch runner's wait for the next final event.
  const pendingOutcome = useRef<((result: DoctorFixResult) => void) | null>(null);

  const flutterOutput = useRef(getFlutterOutput);
  useEffect(() => {
    flutterOutput.current = getFlutterOutput;
  }, [getFlutterOutput]);
  const fixEnded = useRef(onFixEnded);
  useEffect(() => {
    fixEnded.current = onFixEnded;
  });

  useEffect(() => {
    let mounted = true;
    const stops: Unlisten[] = [];
    const on = (event: SafeFixEvent, handler: (payload: string) => void) => {
      listen(event, (payload) => {
        if (mounted) {
          handler(payload);
        }
      }).then(
        (stop) => (mounted ? stops.push(stop) : stop()),
        (error: unknown) => console.error(`Failed to listen to ${event}:`, error),
      );
    };
    const finish = (result: DoctorFixResult) => {
      setDoctorFixStatus(result.message);
      setDoctorFixResult(result);
      const pending = pendingOutcome.current;
      if (pending) {
        pendingOutcome.current = null;
        pending(result);
      } else {
        setDoctorFixRunning(false);
        setDoctorFixStartedAt(null);
      }
    };
    on("safe-fix:status", (text) => setDoctorFixStatus(text));
    on("safe-fix:output", (text) => setDoctorFixOutput((lines) => [...lines, text]));
    on("safe-fix:completed", (text) =>
      finish({
        type: "completed",
        message: text === "" ? "Safe fix completed successfully." : text,
      }),
    );
    on("safe-fix:failed", (text) =>
      finish({ type: "failed", message: text === "" ? "Safe fix failed." : text }),
    );
    return () => {
      mounted = false;
      stops.forEach((stop) => stop());
    };
  }, []);

  useEffect(() => {
    if (!doctorFixRunning || doctorFixStartedAt === null) {
      return;
    }
    const timer = setInterval(
      () => setDoctorFixElapsed(Math.floor((Date.now() - doctorFixStartedAt) / 1000)),
      1000,
    );
    return () => clearInterval(timer);
  }, [doctorFixRunning, doctorFixStartedAt]);

  const analyzeProjectDoctor = useCallback(async () => {
    if (!projectPath) {
      return;
    }
    setDoctorLoading(true);
    try {
      const output = flutterOutput.current();
      setDoctorReport(await invoke("analyze_project_doctor", { projectPath, output }));
    } catch (error) {
      console.error("Project Doctor failed:", error);
    } finally {
      setDoctorLoading(false);
    }
  }, [projectPath]);

  const applySafeFix = useCallback(
    async (fixType: string, packageName?: string | null, candidateVersion?: string | null) => {
      if (!projectPath) {
        return;
      }
      setDoctorLoading(true);
      try {
        const answer = await invoke("apply_safe_fix", {
          projectPath,
          fixType,
          packageName: packageName ?? null,
          candidateVersion: candidateVersion ?? null,
        });
        console.log("Safe fix completed:", answer);
        await analyzeProjectDoctor();
      } catch (error) {
        // Also the failures for which the back end sends no final event.
        console.error("Safe fix failed:", error);
        setDoctorFixRunning(false);
        setDoctorFixResult({ type: "failed", message: describeError(error) });
      } finally {
        setDoctorLoading(false);
        fixEnded.current?.();
      }
    },
    [analyzeProjectDoctor, projectPath],
  );

  const applyAllSafeFixes = useCallback(
    async (fixes: SafeDoctorFix[]) => {
      if (!projectPath || fixes.length === 0) {
        setDoctorFixRunning(false);
        return;
      }
      setDoctorFixBatchResults([]);
      setDoctorFixResult(null);
      setDoctorFixOutput([]);
      setDoctorFixStartedAt(Date.now());
      setDoctorFixElapsed(0);
      setDoctorFixRunning(true);
      try {
        let failed = 0;
        for (const [index, fix] of fixes.entries()) {
          setDoctorFixConfirmation({
            fixType: fix.fixType,
            packageName: fix.packageName,
            candidateVersion: fix.candidateVersion,
            currentVersion: fix.currentVersion,
            description: fix.description,
          });
          setDoctorFixOutput([]);
          setDoctorFixStatus(`Fix ${index + 1} of ${fixes.length}: checking ${fix.packageName}...`);
          setDoctorFixResult(null);
          const outcome = await new Promise<DoctorFixResult>((resolve) => {
            pendingOutcome.current = resolve;
            // Only the final event ends the wait; a call that fails while nothing has
            // answered it yet ends it too.
            invoke("apply_safe_fix", {
              projectPath,
              fixType: fix.fixType,
              packageName: fix.packageName,
              candidateVersion: fix.candidateVersion,
            }).catch((error: unknown) => {
              if (pendingOutcome.current === resolve) {
                pendingOutcome.current = null;
                console.error(`Safe fix invoke failed for ${fix.packageName}:`, error);
                resolve({ type: "failed", message: describeError(error) });
              }
            });
          });
          setDoctorFixBatchResults((results) => [
            ...results,
            {
              packageName: fix.packageName,
              version: fix.candidateVersion,
              type: outcome.type,
              message: outcome.message,
            },
          ]);
          if (outcome.type === "failed") {
            failed += 1;
            console.error(`Safe fix failed for ${fix.packageName}:`, outcome.message);
          }
        }
        const completed = fixes.length - failed;
        setDoctorFixStatus(
          failed === 0
            ? "All safe fixes completed. Verifying project..."
            : `${completed} ${completed === 1 ? "fix" : "fixes"} completed, ${failed} failed. Verifying project...`,
        );
        setDoctorFixResult({
          type: failed === 0 ? "completed" : "failed",
          message: `Completed: ${completed} • Failed: ${failed}`,
        });
        await analyzeProjectDoctor();
      } catch (error) {
        console.error("Safe fix batch failed:", error);
        setDoctorFixResult({ type: "failed", message: describeError(error) });
      } finally {
        pendingOutcome.current = null;
        setDoctorFixRunning(false);
        setDoctorFixStartedAt(null);
        fixEnded.current?.();
      }
    },
    [analyzeProjectDoctor, projectPath],
  );

  const safeDoctorFixes = useMemo(() => safeDoctorFixesOf(doctorReport), [doctorReport]);

  const proposeFix = useCallback(
    (confirmation: DoctorFixConfirmation) => setDoctorFixConfirmation(confirmation),
    [],
  );
  const closeFix = useCallback(() => {
    setDoctorFixConfirmation(null);
    setDoctorFixResult(null);
    setDoctorFixBatchResults([]);
    setDoctorFixOutput([]);
    setDoctorFixStatus("");
    setDoctorFixElapsed(0);
    setDoctorFixStartedAt(null);
    setDoctorFixRunning(false);
  }, []);
  const startSafeFix = useCallback(
    (confirmation: DoctorFixConfirmation) => {
      onFixStarted?.();
      setDoctorFixOutput([]);
      setDoctorFixStatus("Starting safe fix...");
      setDoctorFixResult(null);
      setDoctorFixBatchResults([]);
      setDoctorFixElapsed(0);
      setDoctorFixStartedAt(Date.now());
      setDoctorFixRunning(true);
      return applySafeFix(
        confirmation.fixType,
        confirmation.packageName || null,
        confirmation.candidateVersion || null,
      );
    },
    [applySafeFix, onFixStarted],
  );

  return {
    doctorReport,
    doctorLoading,
    analyzeProjectDoctor,
    doctorFixConfirmation,
    doctorFixOutput,
    doctorFixStatus,
    doctorFixRunning,
    doctorFixResult,
    doctorFixBatchResults,
    doctorFixStartedAt,
    doctorFixElapsed,
    doctorFixStage: doctorFixStageOf(doctorFixStatus),
    doctorFixStages,
    safeDoctorFixes,
    applySafeFix,
    applyAllSafeFixes,
    proposeFix,
    closeFix,
    startSafeFix,
  };
}
