// A dialog of the mail area's own (the link dialog, the source dialog) shown
// above the screen: mounted on first use into a layer of its own, one at a
// time, resolved with the value it closes with.

import { type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";

let root: Root | null = null;

export function showDialog<T>(render: (close: (value: T) => void) => ReactNode, dismissed: T): Promise<T> {
  if (!root) {
    const layer = document.createElement("div");
    layer.className = "mail-dialog-layer";
    document.body.appendChild(layer);
    root = createRoot(layer);
  }
  const r = root;
  const opener = document.activeElement as HTMLElement | null;
  return new Promise<T>((resolve) => {
    let done = false;
    const close = (value: T) => {
      if (done) return;
      done = true;
      r.render(null);
      opener?.focus?.();
      resolve(value);
    };
    r.render(
      <div
        className="overlay"
        onKeyDown={(e) => {
          if (e.key !== "Escape") return;
          e.stopPropagation();
          close(dismissed);
        }}
      >
        {render(close)}
      </div>,
    );
  });
}
