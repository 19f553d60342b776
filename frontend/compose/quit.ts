// Leaving the application without losing mail. The main window tells the
// host every 250 ms whether work is pending; when the host asks to quit it
// sends what waits, saves unsaved compositions, waits for busy windows and
// then ends the program (at the latest two minutes after the request).
// Compose windows save their own panels and then report themselves not busy.

import { useEffect } from "react";
import { invoke } from "../core/bridge";
import { t } from "../core/i18n";
import { toast } from "../core/ui";
import { listenWhileMounted } from "../core/windows";
import { orderedSetter } from "../core/orderedSetter";
import { allPanelLinks } from "./panelLink";
import { flushSends, hasPendingSends, watchQueuedSends } from "./sendQueue";

export const PENDING_POLL_MS = 250;
export const QUIT_POLL_MS = 250;
export const SAVE_LIMIT_MS = 60000;
export const QUIT_LIMIT_MS = 120000;

export interface QuitState {
  sendsPending: boolean;
  savesDone: boolean;
  busyWindows: boolean;
  elapsedMs: number;
}

/** Whether the program may end now. */
export function mayQuit(s: QuitState): boolean {
  if (s.elapsedMs >= QUIT_LIMIT_MS) return true;
  return !s.sendsPending && s.savesDone && !s.busyWindows;
}

/** The first thing the user reads when the quit waits. */
export function quitText(sendsPending: boolean): string {
  return sendsPending
    ? t("Bekleyen posta gönderiliyor, ardından uygulama kapanacak…")
    : t("Yazdıklarınız taslak olarak kaydediliyor, ardından uygulama kapanacak…");
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/** Saves every dirty panel of this window, waiting at most a minute in all. */
export function saveDirtyPanels(): Promise<void> {
  const saves = allPanelLinks()
    .filter((l) => {
      try {
        return l.dirty();
      } catch {
        return false;
      }
    })
    .map((l) => Promise.resolve().then(() => l.quitSave()).catch(() => {}));
  return Promise.race([Promise.all(saves).then(() => {}), sleep(SAVE_LIMIT_MS)]);
}

function anyDirty(): boolean {
  return allPanelLinks().some((l) => {
    try {
      return l.dirty();
    } catch {
      return false;
    }
  });
}

let quitting = false;

async function quitMain(): Promise<void> {
  if (quitting) return;
  quitting = true;
  const started = Date.now();
  toast.info(quitText(hasPendingSends()), { ms: QUIT_LIMIT_MS });
  flushSends();
  let savesDone = false;
  void saveDirtyPanels().finally(() => (savesDone = true));
  for (;;) {
    await sleep(QUIT_POLL_MS);
    let busyWindows = false;
    try {
      busyWindows = (await invoke<boolean>("has_busy_windows")) === true;
    } catch {
      busyWindows = false;
    }
    if (mayQuit({ sendsPending: hasPendingSends(), savesDone, busyWindows, elapsedMs: Date.now() - started })) break;
  }
  await invoke("quit_now").catch(() => {});
}

/** Main window: the pending-work flag for the host and the orderly quit. */
export function useMainQuit(): void {
  useEffect(() => {
    const pending = orderedSetter((on: boolean) => invoke("set_pending_work", { on }));
    const report = () => void pending.set(hasPendingSends() || anyDirty());
    const h = setInterval(report, PENDING_POLL_MS);
    // A quit right after "Gönder" must already find the flag set.
    const unwatch = watchQueuedSends(report);
    const stop = listenWhileMounted("quit-requested", () => void quitMain());
    return () => {
      clearInterval(h);
      unwatch();
      stop();
    };
  }, []);
}
