// Keyboard focus for modal dialogs, for every dialog of the page at once: the
// focus moves into a modal when it opens, Tab and Shift+Tab go round inside
// the topmost one, and when the modal goes away the focus returns to what had
// it before. Focus the page's own code moves elsewhere (a dialog that hands
// the focus back to an editor as it closes) is left where it is put; menus and
// pickers opened from a dialog live outside it in the document.

const MODAL = '[role="dialog"][aria-modal="true"], [role="alertdialog"][aria-modal="true"]';
const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), iframe, [contenteditable="true"], [tabindex]:not([tabindex="-1"])';
/** Layers that may take the focus while a modal is open (they close themselves). */
const OUTSIDE_OK = '[role="menu"], [role="listbox"], .toasts';

interface Open {
  el: HTMLElement;
  opener: HTMLElement | null;
}

const open: Open[] = [];

/** The elements inside `root` the Tab key can reach, in order. */
export function tabbable(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => {
    if (el.closest("[inert]")) return false;
    const r = el.getClientRects();
    return r.length > 0 && getComputedStyle(el).visibility !== "hidden";
  });
}

function top(): Open | null {
  return open[open.length - 1] ?? null;
}

function focusInto(el: HTMLElement): void {
  if (el.contains(document.activeElement)) return;
  const first = tabbable(el)[0];
  if (first) first.focus({ preventScroll: true });
  else {
    if (!el.hasAttribute("tabindex")) el.setAttribute("tabindex", "-1");
    el.focus({ preventScroll: true });
  }
}

/** Brings the list of open modals up to date with the document. */
function sync(): void {
  const now = [...document.querySelectorAll<HTMLElement>(MODAL)].filter((el) => el.getClientRects().length > 0);
  // Closed ones: give the focus back when it was in the one that closed (or nowhere).
  for (let i = open.length - 1; i >= 0; i--) {
    const o = open[i];
    if (now.includes(o.el)) continue;
    open.splice(i, 1);
    const lost = !document.activeElement || document.activeElement === document.body || !document.activeElement.isConnected;
    if (lost && o.opener?.isConnected) o.opener.focus({ preventScroll: true });
  }
  for (const el of now) {
    if (open.some((o) => o.el === el)) continue;
    const active = document.activeElement instanceof HTMLElement && !el.contains(document.activeElement) ? document.activeElement : null;
    open.push({ el, opener: active && active !== document.body ? active : null });
    // After the dialog's own autofocus (if any) had its chance.
    queueMicrotask(() => el.isConnected && top()?.el === el && focusInto(el));
  }
}

function onKey(e: KeyboardEvent): void {
  const t = top();
  if (e.key !== "Tab" || !t) return;
  const target = e.target as Node | null;
  if (target instanceof Element && target.closest(OUTSIDE_OK)) return;
  const list = tabbable(t.el);
  if (!list.length) {
    e.preventDefault();
    return;
  }
  const i = list.indexOf(document.activeElement as HTMLElement);
  if (e.shiftKey && (i <= 0)) {
    e.preventDefault();
    list[list.length - 1].focus();
  } else if (!e.shiftKey && (i === list.length - 1 || i < 0)) {
    e.preventDefault();
    list[0].focus();
  }
}

let installed = false;

/** Starts watching the document; called once by the page's UI root. */
export function installModalFocus(): void {
  if (installed || typeof document === "undefined") return;
  installed = true;
  new MutationObserver(sync).observe(document.body, { childList: true, subtree: true });
  document.addEventListener("keydown", onKey, true);
  sync();
}
