import { X } from "lucide-react";

interface CloneDialogProps {
  open: boolean;
  close: () => void;
}

// Stand-in until the clone dialog lands.
export function CloneDialog({ open, close }: CloneDialogProps) {
  if (!open) {
    return null;
  }
  return (
    <div className="modal-backdrop" onClick={close}>
      <div
        className="clone-dialog"
        role="dialog"
        aria-label="Clone Repository"
        onClick={(event) => event.stopPropagation()}
      >
        <div className="clone-dialog-header">
          <div>
            <strong>Clone Repository</strong>
            <div>Clone a Git repository into a local folder</div>
          </div>
          <button type="button" title="Close" aria-label="Close" onClick={close}>
            <X size={16} />
          </button>
        </div>
      </div>
    </div>
  );
}
