// Alerts about mail the user sent, as the alert bar under the top bar shows
// them: the service's sent-alerts answer read defensively, the cards built
// from it (follow-up reminders, failed or delayed deliveries, read receipts),
// and the local memory of dismissed and already notified alerts.

import { categoryText } from "./deliveryModel";
import { t } from "../core/i18n";
import { KEYS, readJson, writeJson } from "../core/storage";

export interface FollowUpAlert {
  id: string;
  /** `junk`: the reply landed in the spam folder. */
  kind: string;
  subject: string;
  rcpt: string | null;
  rcptCount: number;
  sentAt: number;
  uid: number | null;
}

export interface FailedAlert {
  id: string;
  toast: boolean;
  subject: string;
  time: number;
  delayedOnly: boolean;
  recipients: Array<{ address: string; status: string; category: string | null }>;
}

export interface ReadAlert {
  msgid: string;
  rcpt: string;
  subject: string;
  at: number;
  uid: number | null;
}

export interface SentAlerts {
  followups: FollowUpAlert[];
  failed: { count: number; items: FailedAlert[] };
  reads: ReadAlert[];
  seen: { failedAt: number; readAt: number };
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

const obj = (v: unknown): Record<string, unknown> => (v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
const uidOf = (v: unknown) => (typeof v === "number" && Number.isInteger(v) && v > 0 ? v : null);

/** The answer as the bar reads it; anything malformed counts as no alert. */
export function normaliseAlerts(raw: unknown): SentAlerts {
  const o = obj(raw);
  const f = obj(o.failed);
  const items: FailedAlert[] = [];
  let unseen = 0;
  if (Array.isArray(f.items))
    for (const x of f.items.map(obj)) {
      if (typeof x.id !== "string" && typeof x.id !== "number") continue;
      if (x.unseen === true) unseen++;
      items.push({
        id: String(x.id),
        toast: x.toast === true,
        subject: str(x.subject),
        time: num(x.time),
        delayedOnly: x.delayedOnly === true,
        recipients: (Array.isArray(x.recipients) ? x.recipients.map(obj) : [])
          .filter((r) => typeof r.address === "string")
          .map((r) => ({ address: r.address as string, status: str(r.status), category: str(r.category) || null })),
      });
    }
  const reads: ReadAlert[] = (Array.isArray(o.reads) ? o.reads.map(obj) : [])
    .filter((r) => typeof r.msgid === "string" && typeof r.rcpt === "string")
    .map((r) => ({ msgid: r.msgid as string, rcpt: r.rcpt as string, subject: str(r.subject), at: num(r.at), uid: uidOf(r.uid) }));
  const seen = obj(o.seen);
  return {
    followups: followUpsOf(o.followups),
    failed: { count: typeof f.count === "number" && Number.isFinite(f.count) ? f.count : unseen, items },
    reads,
    seen: { failedAt: num(seen.failedAt), readAt: num(seen.readAt) },
  };
}

function followUpsOf(list: unknown): FollowUpAlert[] {
  const followups: FollowUpAlert[] = [];
  if (Array.isArray(list))
    for (const f of list) {
      if (!f || typeof f !== "object" || typeof f.id !== "string" || !f.id) continue;
      followups.push({
        id: f.id,
        kind: str(f.kind),
        subject: str(f.subject),
        rcpt: str(f.rcpt) || null,
        rcptCount: Math.max(0, Math.trunc(num(f.rcptCount))),
        sentAt: num(f.sentAt),
        uid: typeof f.uid === "number" && f.uid > 0 ? f.uid : null,
      });
    }
  return followups;
}

export interface AlertCard {
  key: string;
  kind: "followup" | "failed" | "read";
  /** The follow-up id, for the seen request. */
  id: string;
  title: string;
  text: string;
  action: string;
  tone: "warning" | "good" | "bad";
  /** Where the action leads: the spam folder for a reply there, else the sent folder. */
  folder: "junk" | "sent";
  uid: number | null;
  /** A failed card finds its message by a recipient and the sending time. */
  locate?: { to: string; time: number };
}

export const followUpKey = (account: string, id: string) => `${account}|u|${id}`;
export const failedKey = (account: string, id: string) => `${account}|f|${id}`;
export const readKey = (account: string, msgid: string, rcpt: string) => `${account}|r|${msgid}|${rcpt}`;

const quoted = (subject: string) => `"${subject || t("(konu yok)")}"`;

/** A failed or delayed delivery's card. */
export function failedCard(account: string, a: FailedAlert): AlertCard {
  const hard = a.recipients.filter((r) => r.status !== "deferred");
  const shown = hard.length ? hard : a.recipients.slice(0, 1);
  const first = shown[0]?.address ?? "";
  const base = { key: failedKey(account, a.id), kind: "failed" as const, id: a.id, action: t("Ayrıntılar"), folder: "sent" as const, uid: null, locate: { to: first, time: a.time } };
  if (a.delayedOnly)
    return { ...base, tone: "warning", title: t("Postanız gecikiyor"), text: quoted(a.subject) + t(" konulu postanız {a} adresine henüz ulaşmadı; sunucumuz yeniden deniyor.", { a: first }) };
  const what = shown.length > 1 ? t(" konulu postanız {n} alıcıya ulaşmadı.", { n: shown.length }) : t(" konulu postanız {a} adresine ulaşmadı.", { a: first });
  const category = categoryText(shown[0]?.category);
  return { ...base, tone: "bad", title: t("Postanız iletilemedi"), text: quoted(a.subject) + what + (category ? ` ${category}` : "") };
}

/** A read receipt's card; `rowDate` formats the time as the list does. */
export function readCard(account: string, a: ReadAlert, rowDate: (ms: number) => string): AlertCard {
  return {
    key: readKey(account, a.msgid, a.rcpt),
    kind: "read",
    id: a.msgid,
    tone: "good",
    title: t("{x} postanızı okudu", { x: a.rcpt }),
    text: (a.subject ? `"${a.subject}" · ` : "") + rowDate(a.at),
    action: t("Postayı aç"),
    folder: "sent",
    uid: a.uid,
  };
}

/** The cards in the bar's order: follow-ups, failed items to show, reads; dismissed ones left out. */
export function alertCards(
  account: string,
  alerts: SentAlerts,
  opts: { when: (ms: number) => string; rowDate: (ms: number) => string; dismissed: ReadonlySet<string>; notify: { failed: boolean; delayed: boolean; read: boolean } },
): AlertCard[] {
  const cards = [
    ...alerts.followups.map((a) => followUpCard(account, a, opts.when)),
    ...alerts.failed.items.filter((a) => a.toast && (a.delayedOnly ? opts.notify.delayed : opts.notify.failed)).map((a) => failedCard(account, a)),
    ...(opts.notify.read ? alerts.reads.map((a) => readCard(account, a, opts.rowDate)) : []),
  ];
  return cards.filter((c) => !opts.dismissed.has(c.key));
}

/** A follow-up's card; `when` formats the sending time (day, month's name, time). */
export function followUpCard(account: string, a: FollowUpAlert, when: (ms: number) => string): AlertCard {
  const subject = quoted(a.subject);
  const base = { key: followUpKey(account, a.id), kind: "followup" as const, id: a.id, uid: a.uid, tone: "warning" as const };
  if (a.kind === "junk")
    return { ...base, title: t("Yanıt Spam klasöründe"), text: subject + t(" mailinize gelen yanıt Spam klasörüne düşmüş."), action: t("Yanıtı aç"), folder: "junk" };
  const to = a.rcpt ? (a.rcptCount > 1 ? `${a.rcpt} +${a.rcptCount - 1}` : a.rcpt) : "…";
  return {
    ...base,
    title: t("Yanıt gelmedi"),
    text: `${t("{when} tarihinde {to} adresine gönderdiğiniz", { when: when(a.sentAt), to })} ${subject}${t(" mailine henüz yanıt gelmedi.")}`,
    action: t("Postayı aç"),
    folder: "sent",
  };
}

// --- the memory of dismissed and notified alerts -----------------------------------

export interface AlertMemory {
  dismissed: string[];
  notified: string[];
}

const KEEP = 300;

export function readAlertMemory(): AlertMemory {
  const raw = readJson<unknown>(KEYS.sentAlerts);
  const list = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string").slice(-KEEP) : []);
  const o = raw && typeof raw === "object" ? (raw as Record<string, unknown>) : {};
  return { dismissed: list(o.dismissed), notified: list(o.notified) };
}

/** Adds keys to one list of the memory, keeping its last 300; returns the keys that were new. */
export function rememberAlerts(which: keyof AlertMemory, keys: readonly string[]): string[] {
  const m = readAlertMemory();
  const fresh = keys.filter((k, i) => !m[which].includes(k) && keys.indexOf(k) === i);
  if (fresh.length) writeJson(KEYS.sentAlerts, { ...m, [which]: [...m[which], ...fresh].slice(-KEEP) });
  return fresh;
}
