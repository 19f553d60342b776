// A value the page keeps telling the host (the window's busy flag, the unread
// count, the pending-work flag). Bridge calls may be answered in any order, so
// the calls go out one after another: otherwise an older value could land
// last and stay. A caller waits for the call that carries what it asked for:
// a close asked for while "not busy" is still on its way is refused as busy.

export type OrderedSetter<T> = {
  /** Sends the value; resolves once the host has it (at once when the last value sent was the same). */
  set(value: T): Promise<void>;
  /** Forgets what the host was told, so that the next `set` goes out again. */
  forget(): void;
};

export function orderedSetter<T>(send: (value: T) => Promise<unknown>, key: (value: T) => unknown = (v) => v): OrderedSetter<T> {
  let told: { key: unknown } | null = null;
  let done: Promise<void> = Promise.resolve();
  return {
    set(value) {
      const k = key(value);
      if (told && Object.is(told.key, k)) return done;
      const mine: Promise<void> = done
        .then(() => send(value))
        .then(
          () => {},
          () => {
            // Not known to have arrived: the next request sends it again.
            if (done === mine) told = null;
          },
        );
      told = { key: k };
      done = mine;
      return mine;
    },
    forget() {
      told = null;
    },
  };
}
