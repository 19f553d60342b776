// A message window keeps the main window's lists right: before a request that
// takes messages out of a folder it says which ones went ("gone"), and after
// a burst of changing requests it asks for one refresh of the account.

import { mutations } from "../core/api";
import { sendToMain } from "../core/windows";

const GONE = /^\/v1\/accounts\/([^/?]+)\/(move|delete|spam|snooze)(?:\?|$)/;
const ACCOUNT = /^\/v1\/accounts\/([^/?]+)/;
export const REFRESH_DELAY_MS = 250;

/** What "gone" says for a changing request, or null when it takes nothing out of a folder. */
export function goneOf(path: string, body: unknown): { accId: string; folder: string; uids: number[] } | null {
  const m = GONE.exec(path);
  if (!m || !body || typeof body !== "object") return null;
  const b = body as { folder?: unknown; uids?: unknown; uid?: unknown };
  if (typeof b.folder !== "string" || !b.folder) return null;
  const list = Array.isArray(b.uids) ? b.uids : b.uid !== undefined ? [b.uid] : [];
  const uids = list.filter((u): u is number => Number.isInteger(u) && (u as number) > 0);
  return uids.length ? { accId: decodeURIComponent(m[1]), folder: b.folder, uids } : null;
}

/** The account a changing request touched, or null. */
export function accountOfChange(path: string): string | null {
  const m = ACCOUNT.exec(path);
  return m ? decodeURIComponent(m[1]) : null;
}

/** Follows this window's changing requests; answers the function that stops. */
export function keepMainInStep(post: (msg: { type: string; [k: string]: unknown }) => Promise<void> = sendToMain): () => void {
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  const stopStart = mutations.onStart((path, body) => {
    const g = goneOf(path, body);
    if (g) void post({ type: "gone", ...g }).catch(() => {});
  });
  const stopEnd = mutations.onEnd((path) => {
    const accId = accountOfChange(path);
    if (!accId) return;
    clearTimeout(timers.get(accId));
    timers.set(
      accId,
      setTimeout(() => {
        timers.delete(accId);
        void post({ type: "refresh", accId }).catch(() => {});
      }, REFRESH_DELAY_MS),
    );
  });
  return () => {
    stopStart();
    stopEnd();
    for (const h of timers.values()) clearTimeout(h);
  };
}
