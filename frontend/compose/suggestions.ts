// Suggestion rules of the compose fields that need no screen: which address-book
// and recent entries a recipient field offers, the subjects offered from earlier
// sent mail, and the one-line hint under the recipient fields.

import { checkAddress, namesOf } from "./model";

export const MAX_SUGGESTIONS = 8;

export interface Member {
  address: string;
  name?: string | null;
}

/** One row offered under a recipient field. */
export interface AddressSuggestion {
  kind: "contact" | "group" | "recent";
  address: string;
  name: string;
  groupId?: string;
  members: Member[];
}

const lower = (s: string) => s.trim().toLowerCase();

function members(v: unknown): Member[] {
  if (!Array.isArray(v)) return [];
  const out: Member[] = [];
  for (const m of v) {
    if (typeof m === "string" && m.trim()) out.push({ address: m.trim() });
    else if (m && typeof m === "object" && typeof (m as Member).address === "string" && (m as Member).address.trim())
      out.push({ address: (m as Member).address.trim(), name: typeof (m as Member).name === "string" ? (m as Member).name : null });
  }
  return out;
}

/** The items of the address-book suggest answer, with malformed entries left out. */
export function readSuggestAnswer(body: unknown): AddressSuggestion[] {
  const items = body && typeof body === "object" ? (body as { items?: unknown }).items : null;
  if (!Array.isArray(items)) return [];
  const out: AddressSuggestion[] = [];
  for (const it of items) {
    if (!it || typeof it !== "object") continue;
    const r = it as Record<string, unknown>;
    const kind = r.kind === "group" || r.kind === "recent" ? r.kind : "contact";
    const address = typeof r.address === "string" ? r.address.trim() : "";
    const name = typeof r.name === "string" ? r.name.trim() : "";
    const m = members(r.members);
    if (kind === "group" ? m.length === 0 : !address) continue;
    out.push({ kind, address, name, groupId: typeof r.groupId === "string" ? r.groupId : r.groupId != null ? String(r.groupId) : undefined, members: m });
  }
  return out;
}

/** The contacts answer used when the address book cannot suggest: every entry is a recent one. */
export function readContactsAnswer(body: unknown): AddressSuggestion[] {
  const list = body && typeof body === "object" ? (body as { contacts?: unknown }).contacts : null;
  if (!Array.isArray(list)) return [];
  const out: AddressSuggestion[] = [];
  for (const c of list) {
    if (!c || typeof c !== "object") continue;
    const address = typeof (c as Member).address === "string" ? (c as Member).address.trim() : "";
    if (!address) continue;
    const name = typeof (c as Member).name === "string" ? String((c as Member).name).trim() : "";
    out.push({ kind: "recent", address, name, members: [] });
  }
  return out;
}

/**
 * The rows to show for a field holding `list`: a group while one of its members
 * is missing from the field, any other entry while its address is; recent entries
 * the user hid are dropped; each address once; at most eight.
 */
export function visibleSuggestions(items: AddressSuggestion[], list: string[], hidden: Iterable<string>): AddressSuggestion[] {
  const inField = new Set(list.map(lower));
  const hide = new Set([...hidden].map(lower));
  const seen = new Set<string>();
  const out: AddressSuggestion[] = [];
  for (const it of items) {
    if (out.length >= MAX_SUGGESTIONS) break;
    if (it.kind === "group") {
      const key = `group:${it.groupId ?? it.name}`;
      if (seen.has(key) || !it.members.some((m) => !inField.has(lower(m.address)))) continue;
      seen.add(key);
      out.push(it);
      continue;
    }
    const a = lower(it.address);
    if (inField.has(a) || seen.has(a)) continue;
    if (it.kind === "recent" && hide.has(a)) continue;
    seen.add(a);
    out.push(it);
  }
  return out;
}

/** The field after picking a row: the address, or every group member not yet there, each once. */
export function pickSuggestion(it: AddressSuggestion, list: string[]): string[] {
  const out = [...list];
  const have = new Set(list.map(lower));
  const add = (a: string) => {
    if (!a || have.has(lower(a))) return;
    have.add(lower(a));
    out.push(a);
  };
  if (it.kind === "group") for (const m of it.members) add(m.address);
  else add(it.address);
  return out;
}

/** The display names a picked row brings: its own, or its members'. */
export function suggestionNames(it: AddressSuggestion): Record<string, string> {
  return namesOf(it.kind === "group" ? it.members : [it]);
}

// --- subjects ------------------------------------------------------------------------

const FOLD: Record<string, string> = { ç: "c", ğ: "g", ı: "i", ö: "o", ş: "s", ü: "u", â: "a", î: "i", û: "u" };

/** Turkish lower case with ç ğ ı ö ş ü â î û as plain letters and other accents removed. */
export function fold(s: string): string {
  return s
    .toLocaleLowerCase("tr")
    .replace(/[çğıöşüâîû]/g, (c) => FOLD[c])
    .normalize("NFD")
    .replace(/\p{M}+/gu, "");
}

const PREFIX = /^\s*(re|fw|fwd|ynt|yan|ilt|aw|wg|tr|sv|vs|r)(\[\d+\])?\s*:/i;

/** The subject without its reply and forward prefixes, white space collapsed. */
export function stripPrefixes(subject: string): string {
  let s = subject;
  for (;;) {
    // Matched on the Turkish lower case too, so that "İLT:" counts; its length is the same.
    const low = s.toLocaleLowerCase("tr");
    const m = PREFIX.exec(low.length === s.length ? low : s);
    if (!m) break;
    s = s.slice(m[0].length);
  }
  return s.replace(/\s+/g, " ").trim();
}

/** A sent message as the subject search returns it. */
export interface SentItem {
  subject?: unknown;
  date?: unknown;
}

export interface SubjectSuggestion {
  subject: string;
  date: string | null;
}

/**
 * The earlier subjects offered for the typed text: stripped of prefixes, not
 * empty, not the typed text itself, not hidden, each once, containing the typed
 * text (folded); those beginning with it first, otherwise in the search's order.
 */
export function subjectSuggestions(typed: string, sent: SentItem[], hidden: Iterable<string>): SubjectSuggestion[] {
  const q = fold(typed.replace(/\s+/g, " ").trim());
  if (q.length < 2) return [];
  const hide = new Set([...hidden].map((h) => fold(stripPrefixes(h))));
  const taken = new Set<string>();
  const first: SubjectSuggestion[] = [];
  const rest: SubjectSuggestion[] = [];
  for (const m of sent) {
    if (typeof m?.subject !== "string") continue;
    const subject = stripPrefixes(m.subject);
    const f = fold(subject);
    if (!f || f === q || hide.has(f) || taken.has(f) || !f.includes(q)) continue;
    taken.add(f);
    (f.startsWith(q) ? first : rest).push({ subject, date: typeof m.date === "string" ? m.date : null });
  }
  return [...first, ...rest].slice(0, MAX_SUGGESTIONS);
}

/** Whether the list for `debounced` still fits what the field holds now. */
export function subjectListFits(current: string, debounced: string): boolean {
  const c = fold(current.trim());
  const d = fold(debounced.trim());
  return c.length >= 2 && d.length >= 2 && c.includes(d);
}

/** The messages of the subject search answer (a list, or an object with `items`). */
export function readSearchAnswer(body: unknown): SentItem[] {
  if (Array.isArray(body)) return body as SentItem[];
  const items = body && typeof body === "object" ? (body as { items?: unknown }).items : null;
  return Array.isArray(items) ? (items as SentItem[]) : [];
}

// --- the hint line -------------------------------------------------------------------

export interface Hint {
  address: string;
  /** Turkish text and its variables (the caller translates). */
  text: string;
  vars?: Record<string, string>;
  fix: boolean;
  more: number;
}

/** The first address with a problem (invalid, warned or known to bounce) and how many more have one. */
export function hintLine(all: string[], bounced: ReadonlyMap<string, string>): Hint | null {
  let hint: Hint | null = null;
  let count = 0;
  for (const a of all) {
    const p = checkAddress(a);
    const reason = bounced.get(lower(a));
    if (!p && reason === undefined) continue;
    count++;
    if (hint) continue;
    hint = p
      ? { address: a, text: p.text, vars: p.vars, fix: !!p.fix && !all.includes(p.fix), more: 0 }
      : { address: a, text: "Bu adres daha önce geri döndü: {reason}", vars: { reason: reason ?? "" }, fix: false, more: 0 };
  }
  if (hint) hint.more = count - 1;
  return hint;
}
