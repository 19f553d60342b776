// Sending from a compose (or message) window: the window never sends by
// itself. It hands the message to the main window's queue, shows the same
// countdown with "İptal et", and follows the main window's replies. What each
// reply or timer does to a relayed send is the pure `relayStep` below; the
// runtime around it only carries out its effects.

import { t } from "../core/i18n";
import { getSettings } from "../core/settings";
import { toast } from "../core/ui";
import { listenWhileMounted, sendToMain } from "../core/windows";
import type { ComposeRequest } from "./request";

export interface RelayState {
  /** Seconds left of the window's own countdown (0: none, or over). */
  left: number;
  acked: boolean;
  cancelling: boolean;
}

export type RelayEvent =
  | { type: "tick" }
  | { type: "cancel" }
  | { type: "guard" }
  | { type: "queued" }
  | { type: "late" }
  | { type: "sent" }
  | { type: "cancelled" }
  | { type: "failed"; err: string };

export type RelayToast =
  | "countdown"
  | "sending"
  | "cancelling"
  | "late"
  | "sent"
  | "cancelled"
  | "failed"
  | "unverifiedSend"
  | "unverifiedCancel";

export interface RelayEffects {
  toast?: RelayToast;
  /** Open the message again as a panel. */
  reopen?: boolean;
  postCancel?: boolean;
  guard?: "start" | "clear";
  stopCountdown?: boolean;
  /** The record is done; `unverified` keeps the window open from now on. */
  remove?: boolean;
  unverified?: boolean;
}

/** One step of a relayed send. `null` state: the record is gone. */
export function relayStep(s: RelayState, e: RelayEvent): { s: RelayState | null; fx: RelayEffects } {
  switch (e.type) {
    case "tick": {
      if (s.cancelling || s.left <= 0) return { s, fx: {} };
      const left = s.left - 1;
      return { s: { ...s, left }, fx: left > 0 ? { toast: "countdown" } : { toast: "sending", stopCountdown: true } };
    }
    case "cancel":
      if (s.cancelling) return { s, fx: {} };
      return { s: { ...s, cancelling: true }, fx: { stopCountdown: true, toast: "cancelling", postCancel: true, guard: "start" } };
    case "guard":
      if (s.cancelling) return { s: null, fx: { toast: "unverifiedCancel", remove: true, unverified: true, stopCountdown: true } };
      if (!s.acked) return { s: null, fx: { toast: "unverifiedSend", remove: true, unverified: true, stopCountdown: true } };
      return { s, fx: {} };
    case "queued":
      return { s: { ...s, acked: true }, fx: s.cancelling ? {} : { guard: "clear" } };
    case "late":
      return { s: { ...s, acked: true, cancelling: false, left: 0 }, fx: { guard: "clear", toast: "late", stopCountdown: true } };
    case "sent":
      return { s: null, fx: { toast: "sent", remove: true, guard: "clear", stopCountdown: true } };
    case "cancelled":
      return { s: null, fx: { toast: "cancelled", reopen: true, remove: true, guard: "clear", stopCountdown: true } };
    case "failed":
      return { s: null, fx: { toast: "failed", reopen: true, remove: true, guard: "clear", stopCountdown: true } };
  }
}

/**
 * Whether a compose window may close itself: no panel left, every remaining
 * send acknowledged and still counting down (the main window finishes it),
 * and no send or cancel that could not be verified.
 */
export function windowMayClose(panels: number, records: readonly RelayState[], verifyFailed: boolean): boolean {
  return panels === 0 && !verifyFailed && records.every((r) => r.acked && r.left > 0);
}

/** A relay id: the time in milliseconds, a hyphen and a random base-36 string. */
export function relayId(): string {
  let r = "";
  while (r.length < 8) r += Math.random().toString(36).slice(2);
  return `${Date.now()}-${r.slice(0, 10)}`;
}

// --- the runtime ---------------------------------------------------------------

const GUARD_MS = 3000;

interface Record_ {
  id: string;
  s: RelayState;
  reopen: ComposeRequest;
  open: (r: ComposeRequest) => void;
  countdown: ReturnType<typeof setInterval> | null;
  guard: ReturnType<typeof setTimeout> | null;
  toastId: number;
  err: string;
}

const records = new Map<string, Record_>();
let verifyFailed = false;
let inMessageWindow = false;
const watchers = new Set<() => void>();

function changed(): void {
  for (const w of [...watchers]) w();
}

/** Called whenever a relayed send changes state. */
export function watchRelays(fn: () => void): () => void {
  watchers.add(fn);
  return () => void watchers.delete(fn);
}

export function relayStates(): RelayState[] {
  return [...records.values()].map((r) => r.s);
}

export function relayVerifyFailed(): boolean {
  return verifyFailed;
}

/** Message windows show a failure with "Düzenle" instead of reopening the panel. */
export function setRelayFromMessageWindow(on: boolean): void {
  inMessageWindow = on;
}

function showToast(r: Record_, which: RelayToast): void {
  toast.dismiss(r.toastId);
  const edit = { label: t("Düzenle"), run: () => r.open(r.reopen) };
  switch (which) {
    case "countdown":
      r.toastId = toast.info(t("{n} sn içinde gönderilecek", { n: r.s.left }), {
        ms: r.s.left * 1000 + 1500,
        action: { label: t("İptal et"), run: () => apply(r, { type: "cancel" }) },
      });
      break;
    case "sending":
      r.toastId = toast.info(t("Gönderiliyor…"), { ms: 180000 });
      break;
    case "cancelling":
      r.toastId = toast.info(t("İptal ediliyor…"), { ms: 10000 });
      break;
    case "late":
      r.toastId = toast.info(t("İptal için geç kalındı; posta gönderiliyor."), { ms: 180000 });
      break;
    case "sent":
      r.toastId = toast.ok(t("Gönderildi"));
      break;
    case "cancelled":
      r.toastId = toast.info(t("Gönderim iptal edildi, posta düzenlemeye açıldı"));
      break;
    case "failed":
      r.toastId = toast.error(t("Gönderilemedi: {err}", { err: r.err }), { ms: 15000, action: inMessageWindow ? edit : undefined });
      break;
    case "unverifiedSend":
      r.toastId = toast.error(t("Gönderim doğrulanamadı; Gönderilenler klasörünü kontrol edin."), { ms: 20000, action: edit });
      break;
    case "unverifiedCancel":
      r.toastId = toast.error(t("İptal doğrulanamadı; postanın gidip gitmediğini Gönderilenler klasöründen kontrol edin."), {
        ms: 20000,
        action: edit,
      });
      break;
  }
}

function apply(r: Record_, e: RelayEvent): void {
  if (records.get(r.id) !== r) return;
  if (e.type === "failed") r.err = e.err;
  const { s, fx } = relayStep(r.s, e);
  if (s) r.s = s;
  if (fx.stopCountdown && r.countdown) {
    clearInterval(r.countdown);
    r.countdown = null;
  }
  if (fx.guard === "clear" && r.guard) {
    clearTimeout(r.guard);
    r.guard = null;
  }
  if (fx.guard === "start") {
    if (r.guard) clearTimeout(r.guard);
    r.guard = setTimeout(() => apply(r, { type: "guard" }), GUARD_MS);
  }
  if (fx.postCancel) void sendToMain({ type: "cancelSend", sendId: r.id }).catch(() => apply(r, { type: "guard" }));
  if (fx.remove) {
    if (r.guard) clearTimeout(r.guard);
    records.delete(r.id);
  }
  if (fx.unverified) verifyFailed = true;
  if (fx.reopen && !inMessageWindow) r.open(r.reopen);
  if (fx.toast) showToast(r, fx.toast);
  changed();
}

let listening: (() => void) | null = null;

/** Follows the main window's replies; a window that relays starts this early, so no reply is missed. */
export function listenRelayReplies(): void {
  if (listening) return;
  listening = listenWhileMounted<{ sendId?: unknown; status?: unknown; err?: unknown } | null>("msgwin-reply", (m) => {
    if (!m || typeof m.sendId !== "string") return;
    const r = records.get(m.sendId);
    if (!r) return;
    const status = m.status;
    if (status === "failed") apply(r, { type: "failed", err: typeof m.err === "string" ? m.err : "" });
    else if (status === "queued" || status === "late" || status === "sent" || status === "cancelled") apply(r, { type: status });
  });
}

/** Relays one message to the main window's queue. */
export async function relaySend(accId: string, body: Record<string, unknown>, reopen: ComposeRequest, open: (r: ComposeRequest) => void): Promise<void> {
  listenRelayReplies();
  const secs = getSettings().undoSeconds;
  const r: Record_ = {
    id: relayId(),
    s: { left: secs, acked: false, cancelling: false },
    reopen,
    open,
    countdown: null,
    guard: null,
    toastId: 0,
    err: "",
  };
  records.set(r.id, r);
  changed();
  try {
    await sendToMain({ type: "send", accId, m: body, reopen, sendId: r.id, secs });
  } catch {
    records.delete(r.id);
    changed();
    toast.error(t("Ana Orvane penceresi kapalı; önce onu açın"));
    open(reopen);
    return;
  }
  if (records.get(r.id) !== r) return;
  if (!r.s.acked) r.guard = setTimeout(() => apply(r, { type: "guard" }), GUARD_MS);
  if (secs > 0) {
    showToast(r, "countdown");
    r.countdown = setInterval(() => apply(r, { type: "tick" }), 1000);
  } else showToast(r, "sending");
}
