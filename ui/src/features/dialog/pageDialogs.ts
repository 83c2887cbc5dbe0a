// The page's own questions and messages, in place of the web view's default dialogs: a call
// queues one and answers once the user has chosen; the dialog host shows the first in line.

export interface PageDialogRequest {
  id: number;
  title: string;
  message: string;
  // The confirming button; a message has only this one.
  confirmLabel: string;
  // Null for a message without a choice.
  cancelLabel: string | null;
  danger: boolean;
  answer: (confirmed: boolean) => void;
}

let queue: readonly PageDialogRequest[] = [];
let nextId = 1;
const listeners = new Set<() => void>();

function publish(next: readonly PageDialogRequest[]) {
  queue = next;
  listeners.forEach((listener) => listener());
}

function ask(request: Omit<PageDialogRequest, "id" | "answer">): Promise<boolean> {
  return new Promise((resolve) => {
    const id = nextId++;
    const answer = (confirmed: boolean) => {
      publish(queue.filter((entry) => entry.id !== id));
      resolve(confirmed);
    };
    publish([...queue, { ...request, id, answer }]);
  });
}

export interface ConfirmOptions {
  title: string;
  message: string;
  confirmLabel?: string;
  danger?: boolean;
}

// Answers true for the confirming button, false for Cancel or Escape.
export function askToConfirm(options: ConfirmOptions): Promise<boolean> {
  return ask({
    title: options.title,
    message: options.message,
    confirmLabel: options.confirmLabel ?? "OK",
    cancelLabel: "Cancel",
    danger: options.danger ?? false,
  });
}

export function showMessage(title: string, message: string): Promise<void> {
  return ask({ title, message, confirmLabel: "OK", cancelLabel: null, danger: false }).then(
    () => {},
  );
}

export const pageDialogs = {
  get: (): readonly PageDialogRequest[] => queue,
  subscribe: (listener: () => void) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  },
};
