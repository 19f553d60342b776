// The main window's send queue: a message waits for the undo delay with a
// countdown toast, then goes out; a failure saves it as a draft and offers to
// reopen it. Compose and message windows relay their sends here; when such a
// window goes away during its countdown, this window takes the countdown over.
//
// Every send carries a `sendId`, and every queued send is kept in the page's
// session storage until it was sent or cancelled: after a reload the queue
// picks the sends up again (a send that was on its way is simply repeated
// with the same id; the service answers a repeated id without sending twice).

import { accountPath, errorText, request } from "../core/api";
import { t } from "../core/i18n";
import { queryClient, qk } from "../core/query";
import { getSettings } from "../core/settings";
import { KEYS, removeKey, storageArea, writeText } from "../core/storage";
import { toast } from "../core/ui";
import { isWindowOpen, onWindowMessage, replyToWindows } from "../core/windows";
import { supersededDrafts, type ComposeRequest } from "./request";

type Reopen = (r: ComposeRequest) => void;
type Body = Record<string, unknown>;

export const SEND_ID = /^[A-Za-z0-9_-]{8,64}$/;
/** Session-storage keys of queued sends: this prefix and the send id. */
export const STORED_PREFIX = KEYS.sendQueuePrefix;
/** A queued send larger than this (as JSON) is not kept across a reload. */
export const STORED_LIMIT = 2_000_000;

interface Job {
  sendId: string;
  accId: string;
  body: Body;
  reopen: ComposeRequest;
  open: Reopen | null;
  /** Toast key: every toast of this send replaces the previous one. */
  toastId: number;
  /** When the send fires (ms). */
  fireAt: number;
  /** The window that relayed the send, while it follows it. */
  from: string | null;
  takenOver: boolean;
  timers: Array<ReturnType<typeof setTimeout>>;
}

/** Local sends waiting for their delay, by send id. */
const pendingLocal = new Map<string, Job>();
/** Relayed sends waiting, by send id. */
const pendingRelayed = new Map<string, Job>();
/** Sends on their way, by send id. */
const inFlight = new Set<string>();

let reopenHandler: Reopen | null = null;

/** The compose host registers how a message is opened again for editing. */
export function setReopenHandler(fn: Reopen | null): void {
  reopenHandler = fn;
}

function reopenOf(job: Job, r: ComposeRequest): void {
  (job.open ?? reopenHandler)?.(r);
}

/** True while a send waits for its delay or is on its way. */
export function hasPendingSends(): boolean {
  return pendingLocal.size > 0 || pendingRelayed.size > 0 || inFlight.size > 0;
}

export function sendsInFlight(): number {
  return inFlight.size;
}

/** Sends every waiting message at once (leaving the application). */
export function flushSends(): void {
  for (const job of [...pendingLocal.values(), ...pendingRelayed.values()]) fire(job);
}

function newSendId(): string {
  const b = new Uint8Array(16);
  crypto.getRandomValues(b);
  return `s${Date.now().toString(36)}${[...b].map((x) => x.toString(16).padStart(2, "0")).join("")}`.slice(0, 48);
}

function show(job: Job, kind: "info" | "ok" | "error", text: string, opts?: Parameters<typeof toast.info>[1]): void {
  toast.dismiss(job.toastId);
  job.toastId = toast[kind](text, opts);
}

function clearTimers(job: Job): void {
  for (const h of job.timers) {
    clearTimeout(h);
    clearInterval(h);
  }
  job.timers = [];
}

// --- kept across a reload -------------------------------------------------------

interface Stored {
  sendId: string;
  accId: string;
  body: Body;
  reopen: ComposeRequest;
  fireAt: number;
  from: string | null;
  /** The send failed and not even a draft could be saved: it comes back as a panel. */
  failed?: boolean;
}

function keep(job: Job, failed = false): void {
  const s: Stored = { sendId: job.sendId, accId: job.accId, body: job.body, reopen: job.reopen, fireAt: job.fireAt, from: job.from, failed };
  const json = JSON.stringify(s);
  if (json.length > STORED_LIMIT) return;
  // Storage full: the send still goes out, it only would not survive a reload.
  writeText(STORED_PREFIX + job.sendId, json, "session");
}

function forget(sendId: string): void {
  removeKey(STORED_PREFIX + sendId, "session");
}

/** Reads the kept sends: sound ones of signed-in accounts, in their order; the rest is removed. */
export function readKept(store: Storage | null, signedIn: ReadonlySet<string>): Stored[] {
  if (!store) return [];
  const out: Stored[] = [];
  const doomed: string[] = [];
  try {
    for (let i = 0; i < store.length; i++) {
      const k = store.key(i);
      if (!k?.startsWith(STORED_PREFIX)) continue;
      let v: Stored | null = null;
      try {
        v = JSON.parse(store.getItem(k) ?? "") as Stored;
      } catch {
        v = null;
      }
      const ok =
        !!v &&
        typeof v === "object" &&
        typeof v.sendId === "string" &&
        SEND_ID.test(v.sendId) &&
        k === STORED_PREFIX + v.sendId &&
        typeof v.accId === "string" &&
        signedIn.has(v.accId) &&
        !!v.body &&
        typeof v.body === "object" &&
        !!v.reopen &&
        typeof v.reopen === "object" &&
        typeof v.fireAt === "number" &&
        Number.isFinite(v.fireAt);
      if (ok) out.push(v!);
      else doomed.push(k);
    }
    for (const k of doomed) store.removeItem(k);
  } catch {
    /* storage denied */
  }
  return out.sort((a, b) => a.fireAt - b.fireAt);
}

let resumed = false;

/** Takes up the sends a previous load of this page left waiting or on their way. */
export function resumeSends(signedIn: ReadonlySet<string>): void {
  if (resumed) return;
  resumed = true;
  const kept = readKept(storageArea("session"), signedIn);
  const now = Date.now();
  let chain = Promise.resolve();
  for (const s of kept) {
    const job: Job = { ...s, open: null, toastId: 0, takenOver: false, timers: [] };
    if (s.failed) {
      forget(s.sendId);
      reopenOf(job, s.reopen);
      continue;
    }
    if (s.fireAt <= now) {
      // Overdue ones go out one after the other, in their order.
      inFlight.add(job.sendId);
      chain = chain.then(() => deliver(job));
    } else if (s.from) {
      pendingRelayed.set(job.sendId, job);
      armRelayed(job);
    } else {
      pendingLocal.set(job.sendId, job);
      countdown(job, pendingLocal);
    }
  }
}

// --- sending --------------------------------------------------------------------

function refreshAccount(accId: string): void {
  const again = () => void queryClient.invalidateQueries({ queryKey: qk.account(accId) });
  again();
  setTimeout(again, 4000);
}

function reply(job: Job, status: string, err?: string): void {
  if (!job.from) return;
  void replyToWindows(err === undefined ? { sendId: job.sendId, status } : { sendId: job.sendId, status, err }).catch(() => {});
}

async function deliver(job: Job): Promise<void> {
  inFlight.add(job.sendId);
  show(job, "info", t("Gönderiliyor…"), { ms: 180000 });
  try {
    await request("POST", `${accountPath(job.accId)}/send`, { ...job.body, sendId: job.sendId }, { timeoutMs: 180000 });
    forget(job.sendId);
    show(job, "ok", t("Gönderildi"));
    refreshAccount(job.accId);
    const drafts = supersededDrafts(job.reopen);
    if (drafts.length) void request("POST", `${accountPath(job.accId)}/delete`, { folder: "drafts", uids: drafts }).catch(() => {});
    reply(job, "sent");
  } catch (e) {
    const err = errorText(e);
    let uid: number | undefined;
    try {
      const r = await request<{ uid?: number }>("POST", `${accountPath(job.accId)}/drafts`, { ...job.body, replaceUid: job.reopen.draftUid }, { timeoutMs: 120000 });
      uid = typeof r?.uid === "number" ? r.uid : undefined;
      void queryClient.invalidateQueries({ queryKey: qk.account(job.accId) });
    } catch {
      uid = undefined;
    }
    const again: ComposeRequest = uid ? { ...job.reopen, draftUid: uid, ownDraft: true } : job.reopen;
    // Saved as a draft, the message is safe; otherwise it is kept until the user reopens it.
    if (uid) forget(job.sendId);
    else keep({ ...job, reopen: again }, true);
    const text = uid ? t("Gönderilemedi: {err} · Taslaklar'a kaydedildi", { err }) : t("Gönderilemedi: {err}", { err });
    if (job.from && !job.takenOver) show(job, "error", text, { ms: 15000 });
    else
      show(job, "error", text, {
        ms: uid ? 15000 : 120000,
        action: {
          label: t("Düzenle"),
          run: () => {
            forget(job.sendId);
            reopenOf(job, again);
          },
        },
      });
    reply(job, "failed", err);
  } finally {
    inFlight.delete(job.sendId);
  }
}

/** Stops a waiting send and sends it now; false when it was no longer waiting. */
function fire(job: Job): boolean {
  const table = pendingLocal.get(job.sendId) === job ? pendingLocal : pendingRelayed.get(job.sendId) === job ? pendingRelayed : null;
  if (!table) return false;
  clearTimers(job);
  table.delete(job.sendId);
  void deliver(job);
  return true;
}

/** Stops a waiting send without sending; false when it was no longer waiting. */
function stop(job: Job): boolean {
  const table = pendingLocal.get(job.sendId) === job ? pendingLocal : pendingRelayed.get(job.sendId) === job ? pendingRelayed : null;
  if (!table) return false;
  clearTimers(job);
  table.delete(job.sendId);
  forget(job.sendId);
  return true;
}

function cancelHere(job: Job): void {
  if (!stop(job)) return;
  reopenOf(job, job.reopen);
  show(job, "info", t("Gönderim iptal edildi, posta düzenlemeye açıldı"));
  reply(job, "cancelled");
}

const secondsLeft = (job: Job) => Math.ceil((job.fireAt - Date.now()) / 1000);

/** The countdown toast of a send this window shows itself; it fires when the time is up. */
function countdown(job: Job, table: Map<string, Job>, extraMs = 500): void {
  const tick = () => {
    if (table.get(job.sendId) !== job) return;
    const n = secondsLeft(job);
    if (n <= 0) {
      fire(job);
      return;
    }
    show(job, "info", t("{n} sn içinde gönderilecek", { n }), { ms: n * 1000 + extraMs, action: { label: t("İptal et"), run: () => cancelHere(job) } });
    job.timers.push(setTimeout(tick, Math.max(50, job.fireAt - (n - 1) * 1000 - Date.now())));
  };
  tick();
}

/** A relayed send: fires at its time; while the sending window lives it shows the countdown, after that this window does. */
function armRelayed(job: Job): void {
  job.timers.push(setTimeout(() => fire(job), Math.max(0, job.fireAt - Date.now())));
  let asking = false;
  const poll = setInterval(() => {
    if (asking || pendingRelayed.get(job.sendId) !== job || !job.from) return;
    asking = true;
    void isWindowOpen(job.from)
      .then((open) => {
        if (open || pendingRelayed.get(job.sendId) !== job || job.takenOver) return;
        job.takenOver = true;
        clearInterval(poll);
        if (secondsLeft(job) > 0) countdown(job, pendingRelayed, 1500);
        else show(job, "info", t("Gönderiliyor…"), { ms: 180000 });
      })
      .finally(() => (asking = false));
  }, 500);
  job.timers.push(poll);
}

/**
 * Queues one message. Without `relay` it is this window's own send: it waits
 * `undoSeconds`, and "İptal et" reopens it as it was. With `relay` it came
 * from another window, which shows the countdown itself.
 */
export function send(accId: string, body: Body, reopen: ComposeRequest, relay?: { sendId: string; secs: unknown; from: string }, open?: Reopen): void {
  enqueue(accId, body, reopen, relay, open);
  for (const fn of [...queuedWatchers]) fn();
}

const queuedWatchers = new Set<() => void>();

/** Calls `fn` each time a send has been queued (the host's pending-work flag must not wait for a poll). */
export function watchQueuedSends(fn: () => void): () => void {
  queuedWatchers.add(fn);
  return () => queuedWatchers.delete(fn);
}

function enqueue(accId: string, body: Body, reopen: ComposeRequest, relay?: { sendId: string; secs: unknown; from: string }, open?: Reopen): void {
  if (relay) {
    if (pendingRelayed.has(relay.sendId) || inFlight.has(relay.sendId)) {
      // The same send twice: it is already queued, it must not go out twice.
      void replyToWindows({ sendId: relay.sendId, status: "queued" }).catch(() => {});
      return;
    }
    const secs = typeof relay.secs === "number" && Number.isFinite(relay.secs) ? Math.min(60, Math.max(0, Math.round(relay.secs))) : getSettings().undoSeconds;
    const job: Job = { sendId: relay.sendId, accId, body, reopen, open: open ?? null, toastId: 0, fireAt: Date.now() + (secs ? (secs + 1) * 1000 : 0), from: relay.from, takenOver: false, timers: [] };
    keep(job);
    reply(job, "queued");
    if (!secs) {
      void deliver(job);
      return;
    }
    pendingRelayed.set(job.sendId, job);
    armRelayed(job);
    return;
  }
  const secs = getSettings().undoSeconds;
  const job: Job = { sendId: newSendId(), accId, body, reopen, open: open ?? null, toastId: 0, fireAt: Date.now() + secs * 1000, from: null, takenOver: false, timers: [] };
  keep(job);
  if (!secs) {
    void deliver(job);
    return;
  }
  pendingLocal.set(job.sendId, job);
  countdown(job, pendingLocal);
}

/** The quick reply's way in: queues a send that reopens through `open`. */
export function queueSend(accId: string, body: Body, reopen: ComposeRequest, open: Reopen): void {
  send(accId, body, reopen, undefined, open);
}

/** A relaying window asks to undo its send. */
export function cancelSend(sendId: string): void {
  const job = pendingRelayed.get(sendId);
  if (job && stop(job)) {
    toast.dismiss(job.toastId);
    void replyToWindows({ sendId, status: "cancelled" }).catch(() => {});
  } else void replyToWindows({ sendId, status: "late" }).catch(() => {});
}

/** Main window: takes relayed sends and their cancellations from other windows. */
export function listenRelayedSends(signedIn: () => ReadonlySet<string>): () => void {
  const a = onWindowMessage("send", (m) => {
    const sendId = typeof m.sendId === "string" && SEND_ID.test(m.sendId) ? m.sendId : null;
    if (!sendId) return;
    const ok = typeof m.accId === "string" && signedIn().has(m.accId) && !!m.m && typeof m.m === "object" && !!m.reopen && typeof m.reopen === "object";
    if (!ok) {
      void replyToWindows({ sendId, status: "failed", err: t("Geçersiz istek") }).catch(() => {});
      return;
    }
    send(m.accId as string, m.m as Body, m.reopen as ComposeRequest, { sendId, secs: m.secs, from: m.from });
  });
  const b = onWindowMessage("cancelSend", (m) => {
    if (typeof m.sendId === "string") cancelSend(m.sendId);
  });
  return () => {
    a();
    b();
  };
}
