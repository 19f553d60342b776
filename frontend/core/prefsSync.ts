// Synchronisation of the account-following settings with the service's user
// preferences (`ui` of GET/PUT /v1/accounts/{id}/user-prefs). Runs in the main
// window for the active account: incoming values are applied as coming from
// the service, local changes are collected and sent in one PUT 600 ms after
// the last of them.

import { useEffect, useRef } from "react";
import { useQuery, type QueryClient } from "@tanstack/react-query";
import { get, request } from "./api";
import { setDatePrefs } from "./datetime";
import { qk } from "./query";
import { getSettings, setSyncCallback, updateSettings, type Settings } from "./settings";

export const SYNCED_KEYS = [
  "remoteImages",
  "trustedImageSenders",
  "undoSeconds",
  "composeFont",
  "composeSize",
  "readReceiptDefault",
  "dsnDefault",
  "logoutPurgeDays",
  "logoutExpunge",
  "threads",
  "language",
  "subjectSuggest",
  "uiMode",
  "design",
  "listSort",
  "notifyFailed",
  "notifyRead",
  "notifyDelayed",
  "hideReceipts",
] as const;

export const SYNC_DELAY_MS = 600;

export interface UserPrefs {
  ui?: Record<string, unknown> | null;
  dateTime?: unknown;
  welcomeSeen?: boolean;
  [other: string]: unknown;
}

const isBool = (v: unknown): v is boolean => typeof v === "boolean";

/** The service's `ui` object as local settings; values that are not valid are left out or defaulted. */
export function cleanUi(raw: unknown, remoteImagesDefault?: boolean): Partial<Settings> {
  const ui = raw && typeof raw === "object" ? (raw as Record<string, unknown>) : {};
  const out: Partial<Settings> = {};
  out.remoteImages = isBool(ui.remoteImages) ? ui.remoteImages : (remoteImagesDefault ?? false);
  out.trustedImageSenders = Array.isArray(ui.trustedImageSenders)
    ? ui.trustedImageSenders.filter((x): x is string => typeof x === "string")
    : [];
  if ([0, 5, 10, 20].includes(ui.undoSeconds as number)) out.undoSeconds = ui.undoSeconds as Settings["undoSeconds"];
  if (typeof ui.composeFont === "string" && ui.composeFont !== "") out.composeFont = ui.composeFont;
  if (typeof ui.composeSize === "number" && ui.composeSize) out.composeSize = ui.composeSize;
  out.readReceiptDefault = ui.readReceiptDefault === true;
  out.dsnDefault = ui.dsnDefault === true;
  out.logoutExpunge = ui.logoutExpunge === true;
  out.threads = ui.threads === true;
  out.logoutPurgeDays = ([0, 1, 30, 60, 90].includes(ui.logoutPurgeDays as number)
    ? ui.logoutPurgeDays
    : 0) as Settings["logoutPurgeDays"];
  if (ui.language === "tr" || ui.language === "en") out.language = ui.language;
  if (isBool(ui.subjectSuggest)) out.subjectSuggest = ui.subjectSuggest;
  if (ui.uiMode === "pro" || ui.uiMode === "lite") out.uiMode = ui.uiMode;
  out.design = ui.design === "classic" || ui.design === "glass" ? ui.design : "auto";
  out.listSort = (["date-asc", "from", "subject", "size"].includes(ui.listSort as string)
    ? ui.listSort
    : "date") as Settings["listSort"];
  for (const k of ["notifyFailed", "notifyRead", "notifyDelayed", "hideReceipts"] as const) {
    const v = ui[k];
    if (isBool(v)) out[k] = v;
  }
  return out;
}

/** The synchronised keys of a local change, in the service's form; null when there are none. */
export function outgoingUi(patch: Partial<Settings>): Record<string, unknown> | null {
  const out: Record<string, unknown> = {};
  for (const k of SYNCED_KEYS) {
    if (!(k in patch)) continue;
    let v: unknown = patch[k];
    if (k === "language") v = v === "tr" || v === "en" ? v : null;
    else if (k === "design") v = v === "classic" || v === "glass" ? v : null;
    else if (k === "listSort") v = v === "date" ? null : v;
    else if (k === "trustedImageSenders")
      v = Array.isArray(v) ? v.map((x) => String(x).toLowerCase()).slice(-500) : [];
    out[k] = v;
  }
  return Object.keys(out).length ? out : null;
}

function sameValue(a: unknown, b: unknown): boolean {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

export interface PrefsSync {
  /** Applies an answer of the service (GET or PUT). */
  apply(prefs: UserPrefs | null | undefined): void;
  /** Cancels a pending send and unregisters. */
  stop(): void;
}

/**
 * Starts the synchronisation for one account. `put` sends a partial
 * preferences body and resolves with the full preferences.
 */
export function createPrefsSync(
  put: (body: UserPrefs) => Promise<UserPrefs | undefined>,
  onSaved?: (prefs: UserPrefs) => void,
): PrefsSync {
  let pending: Record<string, unknown> = {};
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;

  const flush = () => {
    timer = null;
    const ui = pending;
    pending = {};
    if (stopped || Object.keys(ui).length === 0) return;
    put({ ui })
      .then((full) => {
        if (full && !stopped) onSaved?.(full);
      })
      .catch(() => {
        /* ignored: the next change or load puts it right */
      });
  };

  setSyncCallback((patch) => {
    const ui = outgoingUi(patch);
    if (!ui || stopped) return;
    Object.assign(pending, ui);
    if (timer) clearTimeout(timer);
    timer = setTimeout(flush, SYNC_DELAY_MS);
  });

  return {
    apply(prefs) {
      if (stopped || !prefs || typeof prefs !== "object") return;
      const cleaned = cleanUi(prefs.ui);
      const local = getSettings();
      const diff: Partial<Settings> = {};
      for (const [k, v] of Object.entries(cleaned)) {
        // A local change still waiting to be sent wins over an older answer.
        if (k in pending) continue;
        if (!sameValue(local[k], v)) (diff as Record<string, unknown>)[k] = v;
      }
      if (Object.keys(diff).length) updateSettings(diff, { fromServer: true });

      const ui = prefs.ui && typeof prefs.ui === "object" ? prefs.ui : {};
      const lang = getSettings().language;
      if ((ui.language === null || ui.language === undefined) && (lang === "tr" || lang === "en")) {
        put({ ui: { language: lang } }).catch(() => {});
      }
      if (prefs.dateTime && typeof prefs.dateTime === "object") setDatePrefs(prefs.dateTime);
    },
    stop() {
      stopped = true;
      if (timer) clearTimeout(timer);
      timer = null;
      pending = {};
      setSyncCallback(null);
    },
  };
}

export function userPrefsPath(accountId: string): string {
  return `/v1/accounts/${encodeURIComponent(accountId)}/user-prefs`;
}

/** The query of an account's user preferences (labels, saved searches, wizard state, `ui`). */
export function userPrefsQuery(accountId: string) {
  return {
    queryKey: qk.userPrefs(accountId),
    queryFn: () => get<UserPrefs>(userPrefsPath(accountId)),
  };
}

/** Keeps the settings in step with the active account's preferences (main window). */
export function usePrefsSync(qc: QueryClient, accountId: string | null): void {
  const sync = useRef<PrefsSync | null>(null);
  const { data } = useQuery({ ...userPrefsQuery(accountId ?? ""), enabled: !!accountId });

  useEffect(() => {
    if (!accountId) return;
    const s = createPrefsSync(
      (body) => request<UserPrefs>("PUT", userPrefsPath(accountId), body),
      (full) => qc.setQueryData(qk.userPrefs(accountId), full),
    );
    sync.current = s;
    return () => {
      s.stop();
      if (sync.current === s) sync.current = null;
    };
  }, [qc, accountId]);

  useEffect(() => {
    if (data) sync.current?.apply(data);
  }, [data]);
}
