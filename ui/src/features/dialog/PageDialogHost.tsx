import { useRef, useSyncExternalStore } from "react";

import { pageDialogs } from "./pageDialogs";
import type { PageDialogRequest } from "./pageDialogs";
import { useModalFocus } from "./useModalFocus";
import "./PageDialogHost.css";

function PageDialog({ request }: { request: PageDialogRequest }) {
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, true, () => request.answer(false));
  const titleId = `page-dialog-title-${request.id}`;
  return (
    <div className="page-dialog-backdrop">
      <div
        ref={box}
        className="page-dialog"
        role={request.cancelLabel === null ? "alertdialog" : "dialog"}
        aria-modal="true"
        aria-labelledby={titleId}
      >
        <h2 id={titleId} className="page-dialog-title">
          {request.title}
        </h2>
        <p className="page-dialog-message">{request.message}</p>
        <div className="page-dialog-actions">
          {request.cancelLabel !== null && (
            <button
              type="button"
              className="page-dialog-button secondary"
              onClick={() => request.answer(false)}
            >
              {request.cancelLabel}
            </button>
          )}
          <button
            type="button"
            className={`page-dialog-button ${request.danger ? "danger" : "primary"}`}
            // The confirming button takes the keyboard, so Enter answers it.
            autoFocus
            onClick={() => request.answer(true)}
          >
            {request.confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}

// Shows the first queued question or message of the page.
export function PageDialogHost() {
  const queue = useSyncExternalStore(pageDialogs.subscribe, pageDialogs.get);
  const first = queue[0];
  return first ? <PageDialog key={first.id} request={first} /> : null;
}
