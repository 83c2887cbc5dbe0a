import { useEffect, useRef } from "react";

import { useModalFocus } from "../dialog";

import type { UnsavedChangesMode } from "./useTabClosing";
import "./UnsavedChangesDialog.css";

interface UnsavedChangesDialogProps {
  open: boolean;
  fileCount: number;
  mode: UnsavedChangesMode;
  isSaving: boolean;
  onCancel: () => void;
  onDontSave: () => void;
  onSave: () => void;
}

// Asks before dirty tabs are closed: one tab (mode single) or all of them (mode all).
export function UnsavedChangesDialog({
  open,
  fileCount,
  mode,
  isSaving,
  onCancel,
  onDontSave,
  onSave,
}: UnsavedChangesDialogProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  const primaryRef = useRef<HTMLButtonElement>(null);
  const savingRef = useRef(isSaving);
  const cancelRef = useRef(onCancel);
  useEffect(() => {
    savingRef.current = isSaving;
    cancelRef.current = onCancel;
  }, [isSaving, onCancel]);

  useModalFocus(boxRef, open);

  useEffect(() => {
    if (!open) {
      return;
    }
    const timer = window.setTimeout(() => {
      if (!isSaving) {
        primaryRef.current?.focus();
      }
    }, 0);
    return () => window.clearTimeout(timer);
  }, [open, isSaving]);

  useEffect(() => {
    if (!open) {
      return;
    }
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        if (!savingRef.current) {
          cancelRef.current();
        }
        return;
      }
      if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") {
        return;
      }
      event.preventDefault();
      event.stopPropagation();
      const buttons = Array.from(
        boxRef.current?.querySelectorAll<HTMLButtonElement>("button:not(:disabled)") ?? [],
      );
      if (buttons.length === 0) {
        return;
      }
      const current = buttons.indexOf(document.activeElement as HTMLButtonElement);
      const step = event.key === "ArrowLeft" ? -1 : 1;
      const next =
        current < 0
          ? step < 0
            ? buttons.length - 1
            : 0
          : (current + step + buttons.length) % buttons.length;
      buttons[next].focus();
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [open]);

  if (!open) {
    return null;
  }
  const primaryLabel = isSaving
    ? "Saving..."
    : mode === "single"
      ? "Save & Close"
      : "Save All & Close";
  return (
    <div
      className="unsaved-modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) {
          onCancel();
        }
      }}
    >
      <div
        ref={boxRef}
        className="unsaved-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="unsaved-modal-title"
      >
        <h2 id="unsaved-modal-title" className="unsaved-modal-title">
          Unsaved Changes
        </h2>
        <p className="unsaved-modal-message">
          You have unsaved changes in <strong>{fileCount}</strong>{" "}
          {fileCount === 1 ? "file" : "files"}.
        </p>
        <p className="unsaved-modal-question">
          {mode === "single"
            ? "Do you want to save this file before closing?"
            : "What would you like to do?"}
        </p>
        <div className="unsaved-modal-actions">
          <button
            type="button"
            className="unsaved-modal-button secondary"
            disabled={isSaving}
            onClick={onCancel}
          >
            Cancel
          </button>
          <button
            type="button"
            className="unsaved-modal-button danger"
            disabled={isSaving}
            onClick={onDontSave}
          >
            Don&apos;t Save
          </button>
          <button
            ref={primaryRef}
            type="button"
            className="unsaved-modal-button primary"
            disabled={isSaving}
            onClick={onSave}
          >
            {primaryLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
