// What the message list lends to the reading pane: the after-remove rule
// over the rows it shows. The message window has no list; there the
// selection is simply cleared.

type Hook = (keys: string[]) => void;
let hook: Hook | null = null;

export const listBridge = {
  register(fn: Hook): () => void {
    hook = fn;
    return () => {
      if (hook === fn) hook = null;
    };
  },
  /** Moves the selection away from these rows (`account|folder|uid`); false when no list is shown. */
  moveSelectionAway(keys: string[]): boolean {
    if (!hook) return false;
    hook(keys);
    return true;
  },
};
