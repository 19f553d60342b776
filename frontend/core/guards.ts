// Page-wide guards, installed once: no browser context menu outside editable
// places, and a dropped file never makes the web view navigate to it.

function editable(target: EventTarget | null): boolean {
  const el = target instanceof Element ? target : null;
  if (!el) return false;
  return !!el.closest("input, textarea, [contenteditable=''], [contenteditable='true'], [contenteditable='plaintext-only']");
}

let installed = false;

export function installPageGuards(win: Window = window): void {
  if (installed) return;
  installed = true;
  win.addEventListener("contextmenu", (e) => {
    if (!editable(e.target)) e.preventDefault();
  });
  win.addEventListener("dragover", (e) => e.preventDefault());
  win.addEventListener("drop", (e) => e.preventDefault());
}
