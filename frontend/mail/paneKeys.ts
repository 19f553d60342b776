// The reading pane's keys while a message is shown: Ctrl+R, Ctrl+Shift+R,
// Ctrl+F and Ctrl+P, and R, A, F when single-key shortcuts are turned on.
// Not while the user types, or in a dialog, a menu or a compose window.

import { useEffect, useRef } from "react";
import { getSettings } from "../core/settings";
import { keyHasOwner, plainKey } from "../core/shortcuts";

export interface PaneKeyActions {
  compose: (mode: "reply" | "replyAll" | "forward") => void;
  print: () => void;
}

/** Listens while mounted; `actions` is null while no message is shown. */
export function usePaneKeys(actions: PaneKeyActions | null): void {
  const current = useRef(actions);
  current.current = actions;
  useEffect(() => {
    const h = (e: KeyboardEvent) => {
      const x = current.current;
      if (!x || keyHasOwner(document.activeElement, ".compose-window")) return;
      if (plainKey(e) && !e.shiftKey && getSettings().singleKeys) {
        if (e.key === "r") x.compose("reply");
        else if (e.key === "a") x.compose("replyAll");
        else if (e.key === "f") x.compose("forward");
        else return;
        e.preventDefault();
        return;
      }
      if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
      const k = e.key.toLowerCase();
      if (k === "r") x.compose(e.shiftKey ? "replyAll" : "reply");
      else if (k === "f" && !e.shiftKey) x.compose("forward");
      else if (k === "p" && !e.shiftKey) x.print();
      else return;
      e.preventDefault();
    };
    addEventListener("keydown", h);
    return () => removeEventListener("keydown", h);
  }, []);
}
