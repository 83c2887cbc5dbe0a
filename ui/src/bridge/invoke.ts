import type { CommandAnswer, CommandArgs, CommandName } from "./commands";
import type { EventName, Events } from "./events";
import { host } from "./host";
import type { Unlisten } from "./host";

// A command's failure: the back end's error text, as the user should read it.
export class CommandError extends Error {
  constructor(
    message: string,
    readonly command: string,
  ) {
    super(message);
    this.name = "CommandError";
  }
}

export interface CallOptions<Item = unknown> {
  // A cancelled call (unmounted view, superseded search) rejects with an AbortError and is
  // not a failure to show.
  signal?: AbortSignal;
  // For a large array answer, its elements in order a batch at a time as they arrive, before
  // the call resolves with the whole; never after the call is cancelled.
  onItems?: (items: Item[]) => void;
}

type ItemOf<T> = T extends readonly (infer Item)[] ? Item : never;

function abortError(): DOMException {
  return new DOMException("The call was cancelled.", "AbortError");
}

export function isAbortError(error: unknown): boolean {
  return error instanceof DOMException && error.name === "AbortError";
}

function asCommandError(command: string, error: unknown): CommandError {
  if (error instanceof CommandError) {
    return error;
  }
  return new CommandError(typeof error === "string" ? error : String(error), command);
}

// Calls a back-end command; resolves with its answer or rejects with a CommandError.
export function invoke<K extends CommandName>(
  command: K,
  args: CommandArgs<K>,
  options: CallOptions<ItemOf<CommandAnswer<K>>> = {},
): Promise<CommandAnswer<K>> {
  return callHost(command, args, options as CallOptions) as Promise<CommandAnswer<K>>;
}

export function callHost(command: string, args: unknown, options: CallOptions = {}) {
  const { signal, onItems } = options;
  if (signal?.aborted) {
    return Promise.reject(abortError());
  }
  return new Promise<unknown>((resolve, reject) => {
    const onAbort = () => reject(abortError());
    signal?.addEventListener("abort", onAbort, { once: true });
    const handOn = onItems
      ? (items: unknown[]) => {
          if (!signal?.aborted) {
            onItems(items);
          }
        }
      : undefined;
    host()
      .invoke(command, args, handOn ? { onItems: handOn, signal } : undefined)
      .then(resolve, (error: unknown) => reject(asCommandError(command, error)))
      .finally(() => signal?.removeEventListener("abort", onAbort));
  });
}

// Listens to an event; resolves with the function that stops listening. A listener of a
// terminal's output may return a promise that settles once it has written the bytes: until
// then they count as not yet taken in, which holds back a terminal that floods the page.
export function listen<E extends EventName>(
  event: E,
  handler: (payload: Events[E]) => unknown,
): Promise<Unlisten> {
  return host().listen(event, ({ payload }) => handler(payload as Events[E]));
}

// Listens until the returned function is called, also when that comes before the listener is
// registered: an effect's clean-up.
export function listenUntilStopped<E extends EventName>(
  event: E,
  handler: (payload: Events[E]) => unknown,
): () => void {
  let stopped = false;
  let unlisten: Unlisten | null = null;
  void listen(event, handler).then((stop) => {
    if (stopped) {
      stop();
    } else {
      unlisten = stop;
    }
  });
  return () => {
    stopped = true;
    unlisten?.();
  };
}
