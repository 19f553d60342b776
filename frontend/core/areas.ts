// The lazily loaded areas of the page. Screens reach each other's screens only
// through these loaders, never through their internals.

export const loadMail = () => import("../mail");
export const loadCompose = () => import("../compose");
export const loadOrganizer = () => import("../organizer");
export const loadAdmin = () => import("../admin");

/** Runs `fn` when the page is idle (with a time-out), or after `fallbackMs` without idle callbacks. */
export function whenIdle(fn: () => void, timeoutMs: number, fallbackMs: number): () => void {
  if (typeof requestIdleCallback === "function") {
    const h = requestIdleCallback(fn, { timeout: timeoutMs });
    return () => cancelIdleCallback(h);
  }
  const h = setTimeout(fn, fallbackMs);
  return () => clearTimeout(h);
}
