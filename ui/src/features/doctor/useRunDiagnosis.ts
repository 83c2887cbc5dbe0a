import { useCallback, useState } from "react";

import type { DoctorReport } from "../../bridge";
import { invoke } from "../../bridge";

// What the panel diagnoses: a run that failed, or what the runs printed, asked for by the user.
export type DiagnosisOrigin = "run" | "doctor";

export interface RunDiagnosis {
  // The text of the failed run; the run-failure panel shows while it is set.
  runError: string | null;
  origin: DiagnosisOrigin;
  runDiagnosis: DoctorReport | null;
  runDiagnosisLoading: boolean;
  // Opens the run-failure panel on `text` and asks the doctor about it.
  showRunFailure: (text: string, origin?: DiagnosisOrigin) => void;
  // Closes the panel and drops its diagnosis.
  closeRunFailure: () => void;
}

// The run-failure panel's state: the text of a failed run and the project doctor's diagnosis.
export function useRunDiagnosis(projectPath: string | null): RunDiagnosis {
  const [runError, setRunError] = useState<string | null>(null);
  const [origin, setOrigin] = useState<DiagnosisOrigin>("run");
  const [runDiagnosis, setRunDiagnosis] = useState<DoctorReport | null>(null);
  const [runDiagnosisLoading, setRunDiagnosisLoading] = useState(false);

  const diagnoseRunFailure = useCallback(
    async (errorText: string) => {
      if (!projectPath) {
        return;
      }
      setRunDiagnosisLoading(true);
      try {
        setRunDiagnosis(await invoke("analyze_project_doctor", { projectPath, output: errorText }));
      } catch (error) {
        console.error("Failed to analyze run error:", error);
      } finally {
        setRunDiagnosisLoading(false);
      }
    },
    [projectPath],
  );

  const showRunFailure = useCallback(
    (text: string, from: DiagnosisOrigin = "run") => {
      setRunError(text);
      setOrigin(from);
      setRunDiagnosis(null);
      void diagnoseRunFailure(text);
    },
    [diagnoseRunFailure],
  );
  const closeRunFailure = useCallback(() => {
    setRunError(null);
    setRunDiagnosis(null);
  }, []);

  return {
    runError,
    origin,
    runDiagnosis,
    runDiagnosisLoading,
    showRunFailure,
    closeRunFailure,
  };
}
