// Accounts on this computer: the addresses offered on the sign-in screen, the
// rules of the sign-in fields, the device name sent with a sign-in, and the
// summary of pending work shown before signing out.

import { t } from "./i18n";
import { KEYS, readJson, removeKey, writeJson } from "./storage";

// --- the device -----------------------------------------------------------------

/**
 * The platform this program reports to the service. The service, the version
 * check and the update channel all know this build by the same word, so the
 * device name shown in the account's session list says the same.
 */
export const PLATFORM = "windows";
export const PLATFORM_WORD = "Windows";

/** The name of this device in the service's session lists: "Windows · Orvane Masaüstü". */
export function deviceName(): string {
  return `${PLATFORM_WORD} \u00b7 ${t("Orvane Masaüstü")}`;
}

/** The fields every sign-in request carries besides its own. */
export function deviceFields(): { platform: string; deviceName: string; supportsTotp: true } {
  return { platform: PLATFORM, deviceName: deviceName(), supportsTotp: true };
}

// --- addresses and codes ------------------------------------------------------------

/** Text, one `@`, text, a dot and at least two further characters; no white space. */
export function isAddress(text: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/.test(text);
}

export function domainOf(email: string): string {
  const at = email.lastIndexOf("@");
  return at < 0 ? "" : email.slice(at + 1);
}

/** What the code field keeps of typed text: digits and `-`, at most 12 characters. */
export function cleanCode(text: string): string {
  return text.replace(/[^0-9-]/g, "").slice(0, 12);
}

/** A code can be sent once it holds at least 6 digits (a backup code has more). */
export function codeReady(code: string): boolean {
  return (code.match(/[0-9]/g)?.length ?? 0) >= 6;
}

/** The first character upper-cased with Turkish rules (i → İ, ı → I). */
export function initialOf(name: string, email: string): string {
  const source = name.trim() || email.trim();
  const first = Array.from(source)[0] ?? "?";
  return first.toLocaleUpperCase("tr-TR");
}

/** The name shown for an account: its display name, else the local part of its address. */
export function accountLabel(acc: { displayName?: string | null; email: string }): string {
  const name = (acc.displayName ?? "").trim();
  if (name) return name;
  const at = acc.email.indexOf("@");
  return at > 0 ? acc.email.slice(0, at) : acc.email;
}

// --- known accounts ---------------------------------------------------------------

export interface KnownAccount {
  email: string;
  name: string;
  /** Time of the last sign-in, in milliseconds. */
  at: number;
}

export const MAX_KNOWN = 10;
const MAX_NAME = 120;

/** The stored list, cleaned: entries without a string address are dropped, at most 10 kept. */
export function parseKnown(raw: unknown): KnownAccount[] {
  if (!Array.isArray(raw)) return [];
  const out: KnownAccount[] = [];
  for (const e of raw) {
    if (!e || typeof e !== "object" || typeof (e as { email?: unknown }).email !== "string") continue;
    const x = e as { email: string; name?: unknown; at?: unknown };
    out.push({
      email: x.email,
      name: typeof x.name === "string" ? x.name : "",
      at: typeof x.at === "number" && Number.isFinite(x.at) ? x.at : 0,
    });
    if (out.length === MAX_KNOWN) break;
  }
  return out;
}

/** The list with `email` first (an older entry for it replaced), at most 10. */
export function withKnown(list: KnownAccount[], email: string, name: string, at: number): KnownAccount[] {
  const key = email.trim().toLowerCase();
  if (!key) return list;
  const entry = { email: key, name: name.slice(0, MAX_NAME), at };
  return [entry, ...list.filter((e) => e.email.toLowerCase() !== key)].slice(0, MAX_KNOWN);
}

export function withoutKnown(list: KnownAccount[], email: string): KnownAccount[] {
  const key = email.trim().toLowerCase();
  return list.filter((e) => e.email.toLowerCase() !== key);
}

export function readKnown(): KnownAccount[] {
  return parseKnown(readJson(KEYS.knownAccounts));
}

/** Stores the list; an empty list removes the key. */
export function writeKnown(list: KnownAccount[]): void {
  if (list.length === 0) removeKey(KEYS.knownAccounts);
  else writeJson(KEYS.knownAccounts, list.slice(0, MAX_KNOWN));
}

export function rememberKnown(email: string, name: string, at = Date.now()): void {
  writeKnown(withKnown(readKnown(), email, name, at));
}

export function forgetKnown(email: string): void {
  writeKnown(withoutKnown(readKnown(), email));
}

// --- pending work before a sign-out ---------------------------------------------------

export interface PendingCounts {
  accountId: string;
  send: number;
  snooze: number;
  followup: number;
}

const count = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);

/** The counts of one account from the device's pending-work answer (anything unreadable counts as none). */
export function pendingOf(answer: unknown, accountId: string): PendingCounts {
  const list = Array.isArray(answer) ? answer : [];
  const e = list.find((x) => x && typeof x === "object" && (x as { accountId?: unknown }).accountId === accountId) as
    | Record<string, unknown>
    | undefined;
  return { accountId, send: count(e?.send), snooze: count(e?.snooze), followup: count(e?.followup) };
}

/** "2 planlı mail zamanı gelince gönderilecek, 1 yanıt hatırlatması çalışmaya devam edecek." or "" when nothing waits. */
export function pendingSummary(p: PendingCounts): string {
  const parts: string[] = [];
  if (p.send) parts.push(t("{n} planlı mail zamanı gelince gönderilecek", { n: p.send }));
  if (p.snooze) parts.push(t("{n} ertelenen mail zamanı gelince gelen kutusuna dönecek", { n: p.snooze }));
  if (p.followup) parts.push(t("{n} yanıt hatırlatması çalışmaya devam edecek", { n: p.followup }));
  return parts.length ? `${parts.join(", ")}.` : "";
}
