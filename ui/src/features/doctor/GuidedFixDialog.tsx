import type { DoctorFixConfirmation } from "./doctorFixes";
import {
  CloseControl,
  DescriptionBox,
  InfoCells,
  ModalHeader,
  ModalNote,
} from "./DoctorModalParts";
import "./GuidedFixDialog.css";

export interface GuidedFixDialogProps {
  confirmation: DoctorFixConfirmation;
  close: () => void;
  openProjectFileInEditor: (path: string) => unknown;
  recheck: () => void;
}

interface GuidedTexts {
  title: string;
  line: string;
  file: string;
  requiredLabel: string;
  whatToChange: string;
  example: string | null;
  whyManual: string;
  note: string;
}

function guidedTexts(confirmation: DoctorFixConfirmation): GuidedTexts {
  if (confirmation.fixType === "guided_gradle_upgrade") {
    return {
      title: "Guided Gradle Fix",
      line: "Halbor Studio will guide you through the Gradle upgrade without modifying your project.",
      file: "android/gradle/wrapper/gradle-wrapper.properties",
      requiredLabel: "Required",
      whatToChange:
        "Update the Gradle wrapper distribution URL to use Gradle 8.14.0 or a newer version supported by your Flutter SDK.",
      example: null,
      whyManual:
        "Gradle changes can affect the Android Gradle Plugin and other Android build configuration. Halbor Studio will not modify this project automatically.",
      note: "Review the Android Gradle Plugin and project configuration before applying the change.",
    };
  }
  const current = confirmation.currentVersion || "the current version";
  const required = confirmation.candidateVersion || "the required version";
  return {
    title: "Guided AGP Fix",
    line: "Halbor Studio will guide you through the Android Gradle Plugin upgrade without modifying your project.",
    file: confirmation.description.toLowerCase().includes("settings.gradle.kts")
      ? "android/settings.gradle.kts"
      : "android/settings.gradle",
    requiredLabel: "Required minimum",
    whatToChange: `Find the com.android.application plugin and update its version from ${current} to at least ${required}.`,
    example: "Keep the existing plugin structure and change only the AGP version.",
    whyManual:
      "Android Gradle Plugin upgrades can affect Android build configuration, plugins and custom project settings. Halbor Studio will not modify this project automatically.",
    note: "Review the AGP version and surrounding Android configuration before saving the change.",
  };
}

// Instructions for a Gradle or Android Gradle Plugin upgrade; the project is left unchanged.
export function GuidedFixDialog(props: GuidedFixDialogProps) {
  const { confirmation, close } = props;
  const texts = guidedTexts(confirmation);
  const recheck = () => {
    close();
    props.recheck();
  };
  return (
    <>
      <ModalHeader
        title={texts.title}
        line={texts.line}
        control={<CloseControl onClick={close} />}
      />
      <InfoCells
        cells={[
          ["Current version", confirmation.currentVersion || "Detected version"],
          [
            texts.requiredLabel,
            confirmation.candidateVersion
              ? `${confirmation.candidateVersion}+`
              : "Required version",
          ],
        ]}
      />
      <DescriptionBox text={confirmation.description} />
      <section className="doctor-guided-section">
        <h3>File to update</h3>
        <div className="doctor-guided-file">
          <code>{texts.file}</code>
          <button
            type="button"
            className="doctor-confirm-button"
            onClick={() => {
              // The file comes to the front; the modal would cover it.
              void props.openProjectFileInEditor(texts.file);
              close();
            }}
          >
            Open File
          </button>
        </div>
      </section>
      <section className="doctor-guided-section">
        <h3>What to change</h3>
        <p>{texts.whatToChange}</p>
      </section>
      {texts.example !== null && (
        <section className="doctor-guided-section">
          <h3>Example</h3>
          <p>{texts.example}</p>
        </section>
      )}
      <section className="doctor-guided-section">
        <h3>Why manual?</h3>
        <p>{texts.whyManual}</p>
      </section>
      <ModalNote>{texts.note}</ModalNote>
      <div className="doctor-confirm-actions">
        <button type="button" className="doctor-confirm-button" onClick={close}>
          Close
        </button>
        <button type="button" className="doctor-confirm-button primary" onClick={recheck}>
          I have Updated It → Re-check
        </button>
      </div>
    </>
  );
}
