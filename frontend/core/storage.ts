// Every value the page keeps in the web view's storage, and guarded access to
// it. All windows load the same page and share this storage; a window reads
// what it needs at load and writes its own changes through at once.

/** The storage keys of the front end (local storage unless marked session). */
export const KEYS = {
  /** The settings object (settings.ts). */
  settings: "orvane.desktop.settings.v1",
  /** Date and time preferences (datetime.ts). */
  dateFormat: "orvane.desktop.datefmt.v1",
  /** Brand-logo cache of the avatars: domain → {url, at}, at most 2 000 entries. */
  brandLogos: "orvane.desktop.bimi.v1",
  /** Highest inbox uid seen per account, with the UID validity (new-mail watcher). */
  lastUid: "orvane.desktop.lastUid",
  /** Delivery alerts: `dismissed` and `notified` key lists, each its last 300. */
  sentAlerts: "orvane.sentAlerts.v1",
  /** Calendar and task reminders already shown: key → time; older than 3 days dropped on read. */
  calendarFired: "orvane.calendar.fired",
  /** Calendar view: "month" (default), "week", "day" or "agenda". */
  calendarMode: "orvane.calendar.mode",
  /** Up to 10 recently used sign-in addresses: {email, name, at}, newest first. */
  knownAccounts: "orvane.knownAccounts.v1",
  /** Size of compose windows {w, h}; stored only when at least 400 × 300. */
  composeWindowSize: "orvane.composeWin.size",
  /** Size of the in-window compose panel {w, h}; ignored below 480 × 340. */
  composePanelSize: "orvane.compose.size",
  /** Recently used emoji. */
  emojiRecent: "orvane.emoji.recent",
  /** Followed by an account id: "1" when the service last offered sorting for its lists. */
  sortCapabilityPrefix: "ov.sortcap.",
  /** The optional update version the user dismissed. */
  updateHidden: "ov-update-hidden",
  /** Session storage, followed by a send id: a send waiting or on its way, resumed after a reload. */
  sendQueuePrefix: "orvane.sendQueue.v1.",
  /** Session storage: compose windows open in the main window, restored after a reload. */
  composeOpen: "orvane.compose.open.v1",
  /** Session storage: the same record for a message window. */
  composePop: "orvane.compose.pop.v1",
  /** Followed by an address: trust token of the browser build. The desktop build removes them at boot. */
  trustPrefix: "orvane.trust.",
  /** Browser build only (session storage): session token. */
  webToken: "orvane.desktop.webToken",
  /** Browser build only (session storage): a sign-in waits for a one-time code. */
  webPendingTotp: "orvane.web.pendingTotp",
  /** Browser build only: "1" when the desktop layout was chosen on a small screen. */
  desktopView: "ov.desktopView",
} as const;

type Area = "local" | "session";

/** The web view's local or session storage, or null where it cannot be reached. */
export function storageArea(which: Area): Storage | null {
  try {
    return which === "local" ? globalThis.localStorage ?? null : globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export function readText(key: string, which: Area = "local"): string | null {
  try {
    return storageArea(which)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes a text; a full or denied storage is ignored. */
export function writeText(key: string, value: string, which: Area = "local"): void {
  try {
    storageArea(which)?.setItem(key, value);
  } catch {
    /* storage full or denied: the in-memory value still changes */
  }
}

/** Reads a JSON value; missing or unreadable JSON gives null. */
export function readJson<T = unknown>(key: string, which: Area = "local"): T | null {
  const text = readText(key, which);
  if (text == null) return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}

export function writeJson(key: string, value: unknown, which: Area = "local"): void {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  writeText(key, text, which);
}

export function removeKey(key: string, which: Area = "local"): void {
  try {
    storageArea(which)?.removeItem(key);
  } catch {
    /* ignored */
  }
}

/** Removes every key that begins with `prefix`. */
export function removePrefix(prefix: string, which: Area = "local"): void {
  const s = storageArea(which);
  if (!s) return;
  try {
    const doomed: string[] = [];
    for (let i = 0; i < s.length; i++) {
      const k = s.key(i);
      if (k != null && k.startsWith(prefix)) doomed.push(k);
    }
    for (const k of doomed) s.removeItem(k);
  } catch {
    /* ignored */
  }
}
