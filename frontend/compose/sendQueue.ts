// The main window's send queue: a message waits for the undo delay with a
// countdown toast, then goes out; a failure saves it as a draft and offers to
// reopen it. While anything waits or is in flight the host holds the quit.

import { errorText, request } from "../core/api";
import { invoke } from "../core/bridge";
import { t } from "../core/i18n";
import { queryClient, qk } from "../core/query";
import { getSettings } from "../core/settings";
import { toast } from "../core/ui";
import type { ComposeRequest } from "./request";

const accPath = (id: string) => `/v1/accounts/${encodeURIComponent(id)}`;

interface Pending {
  timer: ReturnType<typeof setInterval>;
  flush: () => void;
}
const pending = new Map<string, Pending>();
let inFlight = 0;
let reportedBusy = false;

function reportWork(): void {
  const busy = pending.size > 0 || inFlight > 0;
  if (busy === reportedBusy) return;
  reportedBusy = busy;
  invoke("set_pending_work", { on: busy }).catch(() => {});
}

/** True while a send waits for its delay or is on its way. */
export function hasPendingSends(): boolean {
  return pending.size > 0 || inFlight > 0;
}

/** Sends every waiting message at once (leaving the application). */
export function flushSends(): void {
  for (const p of [...pending.values()]) p.flush();
}

function refreshAccount(accId: string): void {
  const again = () => void queryClient.invalidateQueries({ queryKey: qk.account(accId) });
  again();
  setTimeout(again, 4000);
}

type Reopen = (r: ComposeRequest) => void;

async function deliver(accId: string, body: Record<string, unknown>, reopen: ComposeRequest, open: Reopen): Promise<void> {
  inFlight++;
  reportWork();
  let tid = toast.info(t("Gönderiliyor…"), { ms: 180000 });
  try {
    await request("POST", `${accPath(accId)}/send`, body, { timeoutMs: 180000 });
    toast.dismiss(tid);
    toast.ok(t("Gönderildi"));
    if (reopen.draftUid) void request("POST", `${accPath(accId)}/delete`, { folder: "drafts", uids: [reopen.draftUid] }).catch(() => {});
    refreshAccount(accId);
  } catch (e) {
    toast.dismiss(tid);
    const err = errorText(e);
    let uid: number | undefined;
    try {
      const r = await request<{ uid?: number }>("POST", `${accPath(accId)}/drafts`, { ...body, replaceUid: reopen.draftUid }, { timeoutMs: 120000 });
      uid = typeof r?.uid === "number" ? r.uid : undefined;
      void queryClient.invalidateQueries({ queryKey: qk.account(accId) });
    } catch {
      uid = undefined;
    }
    const again: ComposeRequest = uid ? { ...reopen, draftUid: uid, ownDraft: true } : reopen;
    tid = toast.error(uid ? t("Gönderilemedi: {err} · Taslaklar'a kaydedildi", { err }) : t("Gönderilemedi: {err}", { err }), {
      ms: uid ? 15000 : 120000,
      action: { label: t("Düzenle"), run: () => open(again) },
    });
  } finally {
    inFlight--;
    reportWork();
  }
}

/** Queues one message: after `undoSeconds` it is sent; "İptal et" reopens it as it was. */
export function queueSend(accId: string, body: Record<string, unknown>, reopen: ComposeRequest, open: Reopen): void {
  const secs = getSettings().undoSeconds;
  if (!secs) {
    void deliver(accId, body, reopen, open);
    return;
  }
  const key = `send-${Date.now()}-${Math.random().toString(36).slice(2)}`;
  let left = secs;
  let tid = 0;
  const stop = () => {
    const p = pending.get(key);
    if (!p) return false;
    clearInterval(p.timer);
    pending.delete(key);
    toast.dismiss(tid);
    reportWork();
    return true;
  };
  const cancel = () => {
    if (!stop()) return;
    open(reopen);
    tid = toast.info(t("Gönderim iptal edildi, posta düzenlemeye açıldı"));
  };
  const show = () => {
    toast.dismiss(tid);
    tid = toast.info(t("{n} sn içinde gönderilecek", { n: left }), { ms: left * 1000 + 500, action: { label: t("İptal et"), run: cancel } });
  };
  const fire = () => {
    if (stop()) void deliver(accId, body, reopen, open);
  };
  const timer = setInterval(() => {
    left--;
    if (left <= 0) fire();
    else show();
  }, 1000);
  pending.set(key, { timer, flush: fire });
  reportWork();
  show();
}
