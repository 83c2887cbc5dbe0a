import { useCallback, useState } from "react";

import type { DoctorReport } from "../../bridge";
import { invoke } from "../../bridge";

export interface RunDiagnosis {
  runDiagnosis: DoctorReport | null;
  setRunDiagnosis: (report: DoctorReport | null) => void;
  runDiagnosisLoading: boolean;
  clearRunDiagnosis: () => void;
  diagnoseRunFailure: (errorText: string) => void;
}

// Asks the project doctor about the error text of a failed run.
export function useRunDiagnosis(projectPath: string | null): RunDiagnosis {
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

  const clearRunDiagnosis = useCallback(() => setRunDiagnosis(null), []);
  return {
    runDiagnosis,
    setRunDiagnosis,
    runDiagnosisLoading,
    clearRunDiagnosis,
    diagnoseRunFailure: (errorText) => void diagnoseRunFailure(errorText),
  };
}
