import { CircleAlert, X } from "lucide-react";
import { useEffect, useRef } from "react";

import { useModalFocus } from "../dialog";

import type { CloneDialogState } from "./useCloneDialog";
import "./CloneDialog.css";

// Clones a Git repository into a chosen parent folder.
export function CloneDialog({ clone }: { clone: CloneDialogState }) {
  const urlInputRef = useRef<HTMLInputElement | null>(null);
  const { cloneDialogOpen } = clone;
  const boxRef = useRef<HTMLDivElement>(null);
  useModalFocus(boxRef, cloneDialogOpen, clone.closeCloneDialog);
  useEffect(() => {
    if (cloneDialogOpen) {
      urlInputRef.current?.focus();
    }
  }, [cloneDialogOpen]);

  if (!cloneDialogOpen) {
    return null;
  }
  return (
    <div className="modal-backdrop dark-palette" onClick={clone.closeCloneDialog}>
      <div
        ref={boxRef}
        className="clone-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="clone-dialog-title"
        onClick={(event) => event.stopPropagation()}
      >
        <div className="clone-dialog-header">
          <div>
            <strong id="clone-dialog-title">Clone Repository</strong>
            <span>Clone a Git repository into a local folder</span>
          </div>
          <button
            type="button"
            className="clone-dialog-close"
            title="Close"
            aria-label="Close"
            onClick={clone.closeCloneDialog}
          >
            <X size={16} />
          </button>
        </div>

        <label className="clone-field">
          <span>Repository URL</span>
          <input
            ref={urlInputRef}
            value={clone.cloneUrl}
            placeholder="https://github.com/flutter/samples.git"
            spellCheck={false}
            onChange={(event) => clone.setCloneUrl(event.target.value)}
          />
        </label>

        <label className="clone-field">
          <span>Clone into</span>
          <span className="clone-destination">
            <input readOnly value={clone.cloneDestination} placeholder="Choose a parent folder" />
            <button
              type="button"
              className="secondary-button"
              onClick={() => void clone.chooseCloneDestination()}
            >
              Browse
            </button>
          </span>
        </label>

        {clone.cloneError !== null && (
          <div className="clone-error" role="alert">
            <CircleAlert size={14} />
            <span>{clone.cloneError}</span>
          </div>
        )}

        <div className="clone-dialog-actions">
          <button type="button" className="secondary-button" onClick={clone.closeCloneDialog}>
            Cancel
          </button>
          <button
            type="button"
            className="primary-button"
            disabled={clone.cloneLoading}
            onClick={() => void clone.handleCloneRepository()}
          >
            {clone.cloneLoading ? "Cloning..." : "Clone"}
          </button>
        </div>
      </div>
    </div>
  );
}
