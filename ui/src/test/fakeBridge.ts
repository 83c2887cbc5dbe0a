// Typed answers for the fake host: a test names a command of the wire contract and answers it
// with a value, a function of the arguments or a failure text, as the back end would.
import type { CommandAnswer, CommandArgs, CommandName, EventName, Events } from "../bridge";

import { installFakeHost } from "./fakeHost";
import type { FakeHost } from "./fakeHost";

type Handler<N extends CommandName> = (
  args: CommandArgs<N>,
) => CommandAnswer<N> | Promise<CommandAnswer<N>>;

export interface BackEndCall {
  command: CommandName;
  args: unknown;
}

export class FakeBridge {
  constructor(readonly host: FakeHost) {}

  answer<N extends CommandName>(command: N, handler: Handler<N> | CommandAnswer<N>): this {
    const run =
      typeof handler === "function" ? (handler as Handler<N>) : () => handler as CommandAnswer<N>;
    this.host.answer(command, async (_command, args) => run(args as CommandArgs<N>));
    return this;
  }

  // Every call of the command fails with the back end's error text.
  fail(command: CommandName, text: string): this {
    this.host.answer(command, async () => {
      throw text;
    });
    return this;
  }

  emit<E extends EventName>(event: E, payload: Events[E]): void {
    this.host.emit(event, payload);
  }

  // The calls of back-end commands, in order; the host's own window and dialog operations
  // are left out.
  get calls(): BackEndCall[] {
    return this.host.calls
      .filter((call) => !call.command.startsWith("plugin:"))
      .map((call) => ({ command: call.command as CommandName, args: call.args }));
  }

  callsOf(command: string): unknown[] {
    return this.host.calls.filter((call) => call.command === command).map((call) => call.args);
  }

  commandNames(): CommandName[] {
    return this.calls.map((call) => call.command);
  }
}

export function installFakeBridge(): FakeBridge {
  return new FakeBridge(installFakeHost());
}
