// The search model of the message list: the filters and when the list is in
// search mode, the request parameters of the main and the body search, how
// their results merge, the date and size presets, and saved searches (what is
// stored, how an entry is applied again).

import { currentLanguage, t } from "../core/i18n";
import type { Item } from "./listModel";

export type TextScope = "all" | "subject" | "body" | "everything";

export interface Filters {
  from: string;
  to: string;
  /** First day, yyyy-mm-dd. */
  since: string | null;
  /** The day after the last day (exclusive), yyyy-mm-dd. */
  before: string | null;
  flagged: boolean;
  /** Minimum size in KB. */
  larger: number | null;
  scope: TextScope;
}

export const NO_FILTERS: Filters = { from: "", to: "", since: null, before: null, flagged: false, larger: null, scope: "all" };

export const MIN_QUERY = 2;
export const SEARCH_DELAY_MS = 450;
export const MAX_FIELD = 200;

/** Whether a filter other than the text scope is set. */
export function hasFilter(f: Filters): boolean {
  return !!(f.from || f.to || f.since || f.before || f.flagged || f.larger);
}

export function inSearchMode(q: string, f: Filters, attachments: boolean): boolean {
  return q.length >= MIN_QUERY || hasFilter(f) || attachments;
}

/** The number shown on the filter button. */
export function activeCount(f: Filters, q: string, attachments: boolean): number {
  return (
    (f.from ? 1 : 0) +
    (f.to ? 1 : 0) +
    (f.since || f.before ? 1 : 0) +
    (f.flagged ? 1 : 0) +
    (f.larger ? 1 : 0) +
    (f.scope !== "all" && q.length >= MIN_QUERY ? 1 : 0) +
    (attachments ? 1 : 0)
  );
}

export interface SearchArgs {
  /** The folder searched, or null for the whole mailbox. */
  folder: string | null;
  q: string;
  unseen: boolean;
  attachments: boolean;
  filters: Filters;
}

// The service reads flags as "1".
const flag = (on: boolean) => (on ? 1 : null);

/** The main search's query parameters (empty values are left out by the query-string helper). */
export function mainParams(a: SearchArgs): Record<string, unknown> {
  const f = a.filters;
  const out: Record<string, unknown> = a.folder === null ? { all: 1 } : { folder: a.folder };
  out.q = a.q.length >= MIN_QUERY ? a.q : "";
  out.unseen = flag(a.unseen);
  out.attachments = flag(a.attachments);
  if (f.scope !== "all") out.scope = f.scope;
  if (hasFilter(f)) Object.assign(out, { from: f.from, to: f.to, since: f.since, before: f.before, flagged: flag(f.flagged), larger: f.larger });
  return out;
}

/** The body search beside the main one: the same without the text scope, in the bodies, with a deadline. */
export function bodyParams(a: SearchArgs): Record<string, unknown> {
  const out = mainParams(a);
  return { ...out, scope: "body", deadline: 1 };
}

/** The body search runs only for a folder view, with query text and the scope left at "all". */
export function bodySearchRuns(q: string, f: Filters, folderView: boolean): boolean {
  return folderView && q.length >= MIN_QUERY && f.scope === "all";
}

/** What the main search waits for: query text, unread-only, attachments or a filter. */
export function mainSearchRuns(q: string, f: Filters, unseen: boolean, attachments: boolean): boolean {
  return q.length >= MIN_QUERY || unseen || attachments || hasFilter(f);
}

/** The filters as a cache key part: only what is sent. */
export function filtersKey(f: Filters, q: string): unknown {
  return hasFilter(f) || f.scope !== "all" ? { ...f, scope: q.length >= MIN_QUERY ? f.scope : "all" } : null;
}

export interface SearchResult {
  items: Item[];
  partial: boolean;
  timedOut: boolean;
}

/** An answer of the service (an array, or `{items, partial, timedOut}`) in one shape. */
export function normalizeResult(d: unknown): SearchResult {
  if (Array.isArray(d)) return { items: d as Item[], partial: false, timedOut: false };
  const o = (d && typeof d === "object" ? d : {}) as { items?: unknown; partial?: unknown; timedOut?: unknown };
  return { items: Array.isArray(o.items) ? (o.items as Item[]) : [], partial: o.partial === true, timedOut: o.timedOut === true };
}

const itemKey = (it: Item, folder: string) => `${it.folder ?? folder}|${it.uid}`;
const time = (it: Item) => (it.date ? Date.parse(it.date) || 0 : 0);

/** The main results, then the body results not among them, newest first. */
export function mergeResults(main: readonly Item[], body: readonly Item[], folder: string): Item[] {
  const seen = new Set(main.map((it) => itemKey(it, folder)));
  const all = [...main, ...body.filter((it) => !seen.has(itemKey(it, folder)))];
  return all
    .map((it, i) => ({ it, i }))
    .sort((a, b) => time(b.it) - time(a.it) || a.i - b.i)
    .map((x) => x.it);
}

// --- dates -----------------------------------------------------------------------------

export type DatePreset = "today" | "7d" | "30d" | "year";
export const DATE_PRESETS: DatePreset[] = ["today", "7d", "30d", "year"];
export const MIN_DAY = "1990-01-01";
export const MAX_DAY = "2100-12-31";

const pad = (n: number) => String(n).padStart(2, "0");
/** A local day as yyyy-mm-dd. */
export const ymd = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

function parseDay(s: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return ymd(d) === s ? d : null;
}

export function addDays(day: string, n: number): string {
  const d = parseDay(day);
  if (!d) return day;
  d.setDate(d.getDate() + n);
  return ymd(d);
}

/** The first day of a preset, seen from now. */
export function presetSince(p: DatePreset, now: Date): string {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  if (p === "7d") d.setDate(d.getDate() - 6);
  else if (p === "30d") d.setDate(d.getDate() - 29);
  else if (p === "year") d.setMonth(0, 1);
  return ymd(d);
}

/** The preset the range equals today, if any. */
export function presetOf(since: string | null, before: string | null, now: Date): DatePreset | null {
  if (!since || before) return null;
  return DATE_PRESETS.find((p) => presetSince(p, now) === since) ?? null;
}

export function presetName(p: DatePreset): string {
  return { today: t("Bugün"), "7d": t("Son 7 gün"), "30d": t("Son 30 gün"), year: t("Bu yıl") }[p];
}

/** A day as day and short month, with the year when it is not the current one. */
export function shortDay(day: string, now: Date): string {
  const d = parseDay(day);
  if (!d) return day;
  const opts: Intl.DateTimeFormatOptions = { day: "numeric", month: "short" };
  if (d.getFullYear() !== now.getFullYear()) opts.year = "numeric";
  return d.toLocaleDateString(currentLanguage() === "en" ? "en-GB" : "tr-TR", opts);
}

/** The date chip's text. */
export function dateChip(since: string | null, before: string | null, now: Date): string {
  const p = presetOf(since, before, now);
  if (p) return presetName(p);
  if (since && before) return `${shortDay(since, now)} – ${shortDay(addDays(before, -1), now)}`;
  if (since) return t("{d} ve sonrası", { d: shortDay(since, now) });
  if (before) return t("{d} ve öncesi", { d: shortDay(addDays(before, -1), now) });
  return t("Tarih");
}

/** A custom range from the two date fields (end inclusive): the filter values, or the error text. */
export function customRange(start: string, end: string): { since: string | null; before: string | null } | { error: string } {
  const inRange = (s: string) => !s || (!!parseDay(s) && s >= MIN_DAY && s <= MAX_DAY);
  if (!inRange(start) || !inRange(end)) return { error: t("Geçerli bir tarih girin.") };
  if (start && end && start > end) return { error: t("Başlangıç, bitişten sonra olamaz.") };
  return { since: start || null, before: end ? addDays(end, 1) : null };
}

// --- sizes -----------------------------------------------------------------------------

export const SIZE_PRESETS = [100, 1024, 5120, 10240];

export function sizeName(kb: number): string {
  const preset: Record<number, string> = { 100: t("100 KB üstü"), 1024: t("1 MB üstü"), 5120: t("5 MB üstü"), 10240: t("10 MB üstü") };
  return preset[kb] ?? t("{n} KB üstü", { n: kb });
}

export function scopeName(s: TextScope): string {
  return { all: t("Kişi ve konuda"), subject: t("Yalnız konuda"), body: t("Yalnız metinde"), everything: t("Her yerde (metin dahil, yavaş)") }[s];
}

// --- saved searches --------------------------------------------------------------------

export const MAX_SAVED = 20;
export const MAX_SAVED_NAME = 60;

export interface SavedSearch {
  id: string;
  name: string;
  folder: string;
  q: string;
  scope?: Exclude<TextScope, "all">;
  from?: string;
  to?: string;
  since?: string;
  before?: string;
  flagged?: true;
  larger?: number;
  attachments?: true;
  unseen?: true;
}

export function newSavedId(random: () => number = Math.random): string {
  let s = "";
  for (let i = 0; i < 10; i++) s += Math.floor(random() * 36).toString(36);
  return s;
}

/** The name offered when saving: the query, else the sender text, else the recipient text. */
export function defaultSavedName(q: string, f: Filters): string {
  return [...(q || f.from || f.to)].slice(0, MAX_SAVED_NAME).join("");
}

export interface ListSearchState {
  q: string;
  filters: Filters;
  attachments: boolean;
  unseen: boolean;
}

/** The entry stored for the list's search now; a date equal to a preset is kept as the preset. */
export function makeSaved(id: string, name: string, folder: string, s: ListSearchState, now: Date): SavedSearch {
  const f = s.filters;
  const out: SavedSearch = { id, name: [...name.trim()].slice(0, MAX_SAVED_NAME).join(""), folder, q: [...s.q].slice(0, MAX_FIELD).join("") };
  if (f.scope !== "all") out.scope = f.scope;
  if (f.from) out.from = f.from;
  if (f.to) out.to = f.to;
  if (f.since) out.since = presetOf(f.since, f.before, now) ?? f.since;
  if (f.before) out.before = f.before;
  if (f.flagged) out.flagged = true;
  if (f.larger) out.larger = f.larger;
  if (s.attachments) out.attachments = true;
  if (s.unseen) out.unseen = true;
  return out;
}

const dayOrPreset = (v: unknown, now: Date): string | null => {
  if (typeof v !== "string") return null;
  if ((DATE_PRESETS as string[]).includes(v)) return presetSince(v as DatePreset, now);
  return parseDay(v) ? v : null;
};

/** The list's search state for a saved entry opened now, and whether the filter panel opens. */
export function applySaved(s: SavedSearch, now: Date): ListSearchState & { openPanel: boolean } {
  const scope: TextScope = s.scope === "subject" || s.scope === "body" || s.scope === "everything" ? s.scope : "all";
  const filters: Filters = {
    from: typeof s.from === "string" ? s.from.slice(0, MAX_FIELD) : "",
    to: typeof s.to === "string" ? s.to.slice(0, MAX_FIELD) : "",
    since: dayOrPreset(s.since, now),
    before: dayOrPreset(s.before, now),
    flagged: s.flagged === true,
    larger: typeof s.larger === "number" && s.larger > 0 ? Math.floor(s.larger) : null,
    scope,
  };
  return {
    q: typeof s.q === "string" ? s.q.slice(0, MAX_FIELD) : "",
    filters,
    attachments: s.attachments === true,
    unseen: s.unseen === true,
    openPanel: hasFilter(filters) || s.attachments === true || scope !== "all",
  };
}

/** The saved searches of an account's preferences. */
export function savedSearchesOf(prefs: unknown): SavedSearch[] {
  const list = prefs && typeof prefs === "object" ? (prefs as { savedSearches?: unknown }).savedSearches : null;
  return Array.isArray(list)
    ? list.filter((x): x is SavedSearch => !!x && typeof x === "object" && typeof x.id === "string" && typeof x.name === "string" && typeof x.folder === "string")
    : [];
}
