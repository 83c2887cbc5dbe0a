import type { ReactNode } from "react";

// Pieces shared by the two dialogs.
export function ModalHeader({
  title,
  line,
  control,
}: {
  title: string;
  line: string;
  control?: ReactNode;
}) {
  return (
    <div className="doctor-confirm-header">
      <div>
        <h2 id="doctor-confirm-title">{title}</h2>
        <p>{line}</p>
      </div>
      {control}
    </div>
  );
}

export function CloseControl({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" className="doctor-confirm-close" aria-label="Close" onClick={onClick}>
      ×
    </button>
  );
}

export function InfoCells({ cells }: { cells: [string, string][] }) {
  return (
    <div className="doctor-confirm-package">
      {cells.map(([label, value]) => (
        <div key={label}>
          <span>{label}</span>
          <strong>{value}</strong>
        </div>
      ))}
    </div>
  );
}

export function DescriptionBox({ text }: { text: string }) {
  return <div className="doctor-confirm-description">{text}</div>;
}

export function ModalNote({ children }: { children: ReactNode }) {
  return (
    <p className="doctor-confirm-note">
      <span className="doctor-confirm-note-dot" aria-hidden="true" />
      <span>{children}</span>
    </p>
  );
}
