// The compose window's "busy" flag in the host. The calls go out one after
// another, and a caller waits for the call that says what it asked for: a
// close asked for while "not busy" is still on its way would be refused as busy.

export type BusyFlag = {
  /** Sets the flag; resolves once the host has it (at once when it already does). */
  set(busy: boolean): Promise<void>;
  /** Forgets what the host was told, so that the next `set` is sent again. */
  forget(): void;
};

export function busyFlag(send: (busy: boolean) => Promise<unknown>): BusyFlag {
  let told: boolean | null = null;
  let done: Promise<void> = Promise.resolve();
  return {
    set(busy) {
      if (told === busy) return done;
      const mine: Promise<void> = done
        .then(() => send(busy))
        .then(
          () => {},
          () => {
            // Not known to have arrived: the next request sends it again.
            if (done === mine) told = null;
          },
        );
      told = busy;
      done = mine;
      return mine;
    },
    forget() {
      told = null;
    },
  };
}
