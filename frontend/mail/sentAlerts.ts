// Alerts about mail the user sent, as the alert bar under the top bar shows
// them: the service's sent-alerts answer read defensively, the cards built
// from it, and the local memory of dismissed and already notified alerts.
// Follow-up reminders ("no reply yet", "the reply is in Spam") are the cards
// shown so far.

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

export interface SentAlerts {
  followups: FollowUpAlert[];
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The answer as the bar reads it; anything malformed counts as no alert. */
export function normaliseAlerts(raw: unknown): SentAlerts {
  const list = raw && typeof raw === "object" ? (raw as { followups?: unknown }).followups : null;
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
  return { followups };
}

export interface AlertCard {
  key: string;
  /** The follow-up id, for the seen request. */
  id: string;
  title: string;
  text: string;
  action: string;
  /** Where the action leads: the spam folder for a reply there, else the sent folder. */
  folder: "junk" | "sent";
  uid: number | null;
}

export const followUpKey = (account: string, id: string) => `${account}|u|${id}`;

/** A follow-up's card; `when` formats the sending time (day, month's name, time). */
export function followUpCard(account: string, a: FollowUpAlert, when: (ms: number) => string): AlertCard {
  const subject = `"${a.subject || t("(konu yok)")}"`;
  const base = { key: followUpKey(account, a.id), id: a.id, uid: a.uid };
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
