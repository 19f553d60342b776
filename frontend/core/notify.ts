// Desktop notifications: the one function every notifier of the page goes
// through, and the subscription to clicks on what it showed. In the desktop
// host a notification goes to the host's `notify_mail`; when that fails, or
// outside the host, the page's own notification interface stands in.

import { invoke, listen, shellKind } from "./bridge";
import { getSettings } from "./settings";

/** What a notification points to; handed back when it is clicked. */
export interface NoteTarget {
  account: string;
  folder: string;
  uid?: number | null;
}

export interface NotifyOptions {
  target?: NoteTarget | null;
  /** Replaces an earlier notification of the same tag (the page's own interface only). */
  tag?: string;
}

type OpenListener = (target: NoteTarget) => void;
const openListeners = new Set<OpenListener>();
let hostListening: Promise<unknown> | null = null;

function isTarget(v: unknown): v is NoteTarget {
  return !!v && typeof v === "object" && typeof (v as NoteTarget).account === "string" && typeof (v as NoteTarget).folder === "string";
}

function deliverOpen(target: unknown): void {
  if (!isTarget(target)) return;
  const t: NoteTarget = { account: target.account, folder: target.folder, uid: typeof target.uid === "number" ? target.uid : null };
  for (const fn of [...openListeners]) {
    try {
      fn(t);
    } catch (e) {
      console.error(e);
    }
  }
}

/**
 * Registers a listener for the targets of clicked notifications; returns its
 * removal. A click on a notification without a target reaches no listener.
 */
export function onNotificationOpen(fn: OpenListener): () => void {
  openListeners.add(fn);
  // Outside the host the listen call fails and is simply tried again by the next registration.
  if (!hostListening) {
    hostListening = listen("notification-open", (e) => deliverOpen(e.payload)).catch(() => {
      hostListening = null;
    });
  }
  return () => {
    openListeners.delete(fn);
  };
}

type PageNotification = typeof Notification;

function pageNotifications(): PageNotification | null {
  return typeof globalThis.Notification === "function" ? globalThis.Notification : null;
}

/** The fallback inside the host: asks for permission when needed, then a plain notification. */
async function plainFallback(title: string, body: string): Promise<void> {
  const N = pageNotifications();
  if (!N) throw new Error("no notification interface");
  let permission = N.permission;
  if (permission !== "granted") permission = await N.requestPermission();
  if (permission !== "granted") return;
  new N(title, { body });
}

/** Outside the host: only when permission was granted before; a click hands the target on. */
function browserNotification(title: string, body: string, sound: string, opts: NotifyOptions): void {
  const N = pageNotifications();
  if (!N || N.permission !== "granted") return;
  const n = new N(title, { body, silent: sound === "silent", ...(opts.tag ? { tag: opts.tag } : {}) });
  const target = opts.target ?? null;
  n.onclick = () => {
    try {
      window.focus();
    } catch {
      /* ignored */
    }
    n.close();
    if (target) deliverOpen(target);
  };
}

/**
 * Shows one notification with the user's sound. Resolves when done; rejects
 * only when the fallback after a refused `notify_mail` fails as well.
 */
export async function notify(title: string, body: string, opts: NotifyOptions = {}): Promise<void> {
  const s = getSettings();
  const sound = typeof s.notifySound === "string" && s.notifySound ? s.notifySound : "Mail";
  if (shellKind() === "") {
    browserNotification(title, body, sound, opts);
    return;
  }
  const t = opts.target;
  const target = t ? { account: t.account, folder: t.folder, uid: typeof t.uid === "number" ? t.uid : null } : null;
  try {
    await invoke("notify_mail", { title, body, sound, target });
  } catch {
    await plainFallback(title, body);
  }
}
