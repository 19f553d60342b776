// The message list's model: the visible rows (pending removals dropped,
// duplicates dropped, conversations grouped), selection by click and
// keyboard, the selection after a removal, the merged pages of all inboxes,
// short account labels and query highlighting.

import type { MessageItem } from "../core/listCache";
import { turkishFold } from "./folders";

/** The drag data type of messages: JSON `{acc, folder, uids}`. */
export const DRAG_TYPE = "application/x-orvane";

export interface Address {
  name?: string | null;
  address?: string | null;
}

export interface Item extends MessageItem {
  subject?: string;
  from?: Address | null;
  to?: Address[];
  cc?: Address[];
  preview?: string;
  seen?: boolean;
  flagged?: boolean;
  answered?: boolean;
  hasAttachments?: boolean;
  draft?: boolean;
  threadId?: string;
  messageId?: string;
  labels?: string[];
}

export interface Row {
  /** `account|folder|uid` */
  key: string;
  item: Item;
  account: string;
  folder: string;
  /** Set on the first row of a conversation of two or more. */
  head?: { key: string; count: number; open: boolean; unread: boolean };
  /** A later message of an open conversation. */
  child?: boolean;
}

export function rowKey(account: string, folder: string, uid: number): string {
  return `${account}|${folder}|${uid}`;
}

export interface BuildOptions {
  account: string;
  folder: string;
  /** Group conversations (off for searches, starred and label views). */
  threads: boolean;
  unreadOnly: boolean;
  isPending: (account: string, folder: string, uid: number) => boolean;
  expanded: ReadonlySet<string>;
}

export function buildRows(items: readonly Item[], o: BuildOptions): Row[] {
  const seen = new Set<string>();
  const flat: Row[] = [];
  for (const item of items) {
    if (o.unreadOnly && item.seen) continue;
    const account = item.account ?? o.account;
    const folder = item.folder ?? o.folder;
    if (o.isPending(account, folder, item.uid)) continue;
    const key = rowKey(account, folder, item.uid);
    if (seen.has(key)) continue;
    seen.add(key);
    flat.push({ key, item, account, folder });
  }
  if (!o.threads) return flat;

  const groups = new Map<string, Row[]>();
  const order: Array<Row | string> = [];
  for (const r of flat) {
    if (!r.item.threadId) {
      order.push(r);
      continue;
    }
    const gk = `${r.account}|${r.item.threadId}`;
    let g = groups.get(gk);
    if (!g) {
      g = [];
      groups.set(gk, g);
      order.push(gk);
    }
    g.push(r);
  }
  const out: Row[] = [];
  for (const entry of order) {
    if (typeof entry !== "string") {
      out.push(entry);
      continue;
    }
    const g = groups.get(entry)!;
    if (g.length === 1) {
      out.push(g[0]);
      continue;
    }
    const open = o.expanded.has(entry);
    out.push({ ...g[0], head: { key: entry, count: g.length, open, unread: g.some((r) => !r.item.seen) } });
    if (open) for (const r of g.slice(1)) out.push({ ...r, child: true });
  }
  return out;
}

const sameHead = (a: Row["head"], b: Row["head"]) =>
  a === b || (!!a && !!b && a.key === b.key && a.count === b.count && a.open === b.open && a.unread === b.unread);

/**
 * The rows with every row that has not changed kept as the object it was in
 * `before` (by key), so a row already drawn is not drawn again when a page
 * arrives or the list is built afresh.
 */
export function keepUnchanged(rows: Row[], before: ReadonlyMap<string, Row>): Row[] {
  if (before.size === 0) return rows;
  return rows.map((r) => {
    const b = before.get(r.key);
    return b && b.item === r.item && b.account === r.account && b.folder === r.folder && !b.child === !r.child && sameHead(b.head, r.head) ? b : r;
  });
}

/** A row is drawn as unread when unseen, or when it heads a closed conversation with unseen mail. */
export function looksUnread(r: Row): boolean {
  if (!r.item.seen) return true;
  return !!r.head && !r.head.open && r.head.unread;
}

// --- selection --------------------------------------------------------------------

export interface Selection {
  checked: ReadonlySet<string>;
  /** Chosen with "Seç"; selection mode is also on while anything is checked. */
  mode: boolean;
  anchor: number | null;
  /** The far end of the last keyboard extension. */
  extent: number | null;
}

export const NO_SELECTION: Selection = { checked: new Set(), mode: false, anchor: null, extent: null };

export function inSelectionMode(s: Selection): boolean {
  return s.mode || s.checked.size > 0;
}

function toggled(set: ReadonlySet<string>, key: string): Set<string> {
  const next = new Set(set);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
}

function range(rows: readonly Row[], a: number, b: number): Set<string> {
  const [lo, hi] = a <= b ? [a, b] : [b, a];
  return new Set(rows.slice(lo, hi + 1).map((r) => r.key));
}

/** The effect of a click on row `index`: the new selection and, for a plain click, the row to open. */
export function clickRow(
  s: Selection,
  rows: readonly Row[],
  index: number,
  mods: { ctrl?: boolean; shift?: boolean },
): { sel: Selection; open: Row | null } {
  const row = rows[index];
  if (!row) return { sel: s, open: null };
  if (mods.shift && s.anchor !== null) return { sel: { ...s, checked: range(rows, s.anchor, index), extent: index }, open: null };
  if (mods.ctrl) return { sel: { ...s, checked: toggled(s.checked, row.key), anchor: index, extent: null }, open: null };
  if (inSelectionMode(s) && !mods.shift) return { sel: { ...s, checked: toggled(s.checked, row.key) }, open: null };
  return { sel: { ...s, checked: new Set(), anchor: index, extent: null }, open: row };
}

/** Shift+Down / Shift+Up: extends the checked range from the anchor, starting at the selected row. */
export function extendRange(s: Selection, rows: readonly Row[], selectedIndex: number, dir: 1 | -1): Selection {
  if (!rows.length) return s;
  const start = selectedIndex < 0 ? 0 : selectedIndex;
  const anchor = s.anchor ?? start;
  const from = s.extent ?? start;
  const extent = Math.max(0, Math.min(rows.length - 1, from + dir));
  return { ...s, anchor, extent, checked: range(rows, anchor, extent) };
}

/** Drops checks whose rows left the list; selection mode ends with the last one unless it was chosen. */
export function pruneChecks(s: Selection, rows: readonly Row[]): Selection {
  if (s.checked.size === 0) return s;
  const present = new Set(rows.map((r) => r.key));
  const kept = [...s.checked].filter((k) => present.has(k));
  if (kept.length === s.checked.size) return s;
  return { ...s, checked: new Set(kept) };
}

export type AfterDelete = "next" | "prev" | "list";

/**
 * Where the selection goes when the selected message is removed: `next` takes
 * the row that moves into its place (the new last row when it was last), `prev`
 * the one before it, `list` none. Returns undefined when the selection is not
 * among the removed rows.
 */
export function afterRemove(rows: readonly Row[], selected: string | null, removed: ReadonlySet<string>, rule: AfterDelete): Row | null | undefined {
  if (!selected || !removed.has(selected)) return undefined;
  const i = rows.findIndex((r) => r.key === selected);
  const rest = rows.filter((r) => !removed.has(r.key));
  if (rule === "list" || rest.length === 0) return null;
  if (i < 0) return null;
  const before = rows.slice(0, i).filter((r) => !removed.has(r.key));
  const after = rows.slice(i + 1).filter((r) => !removed.has(r.key));
  if (rule === "prev") return before[before.length - 1] ?? after[0] ?? null;
  return after[0] ?? before[before.length - 1] ?? null;
}

export interface TargetGroup {
  account: string;
  folder: string;
  uids: number[];
  rows: Row[];
}

/** Targets grouped by account and folder, in order of first appearance. */
export function groupTargets(rows: readonly Row[]): TargetGroup[] {
  const map = new Map<string, TargetGroup>();
  for (const r of rows) {
    const k = `${r.account}|${r.folder}`;
    let g = map.get(k);
    if (!g) {
      g = { account: r.account, folder: r.folder, uids: [], rows: [] };
      map.set(k, g);
    }
    if (!g.uids.includes(r.item.uid)) {
      g.uids.push(r.item.uid);
      g.rows.push(r);
    }
  }
  return [...map.values()];
}

// --- all inboxes ----------------------------------------------------------------------

export interface UnifiedParam {
  /** Per account: absent before the first page, null once exhausted. */
  cursors: Record<string, string | null | undefined>;
  carry: Item[];
}

export interface Page {
  items?: Item[];
  nextCursor?: string | null;
}

const time = (m: Item) => {
  const v = m.date ? Date.parse(m.date) : NaN;
  return Number.isNaN(v) ? 0 : v;
};

/**
 * One page of all inboxes. Every account with more to give is asked for its
 * next page; the merged items at or after the cut-off (the latest of the
 * oldest dates of accounts that still have more) are shown, the older ones
 * wait in the carry, so a later page never holds a newer message than one
 * already shown.
 */
export async function unifiedPage(
  accounts: readonly string[],
  param: UnifiedParam,
  fetchPage: (account: string, cursor: string | undefined) => Promise<Page>,
): Promise<{ items: Item[]; next: UnifiedParam | null }> {
  const cursors: UnifiedParam["cursors"] = { ...param.cursors };
  const fetched: Item[] = [];
  const oldestOfMore: number[] = [];
  await Promise.all(
    accounts.map(async (acc) => {
      const c = param.cursors[acc];
      if (c === null) return;
      try {
        const page = await fetchPage(acc, c);
        const items = (Array.isArray(page?.items) ? page.items : []).map((m) => ({ ...m, account: acc, folder: "inbox" }));
        fetched.push(...items);
        const next = items.length && typeof page.nextCursor === "string" && page.nextCursor ? page.nextCursor : null;
        cursors[acc] = next;
        if (next !== null) oldestOfMore.push(Math.min(...items.map(time)));
      } catch {
        cursors[acc] = null;
      }
    }),
  );
  for (const acc of accounts) if (!(acc in cursors)) cursors[acc] = null;
  const all = [...param.carry, ...fetched].sort((a, b) => time(b) - time(a));
  const cutoff = oldestOfMore.length ? Math.max(...oldestOfMore) : -Infinity;
  const items = all.filter((m) => time(m) >= cutoff);
  const carry = all.filter((m) => time(m) < cutoff);
  const more = accounts.some((a) => cursors[a] !== null) || carry.length > 0;
  return { items, next: more ? { cursors, carry } : null };
}

// --- short account labels ---------------------------------------------------------------

const SECOND_LEVEL = new Set(
  "com net org gen web biz info av bel edu gov k12 tv name tel dr pol tsk co ac or ne go".split(" "),
);

function cut(s: string, n: number): string {
  return s.length > n ? s.slice(0, n) + "…" : s;
}

function mainLabel(domain: string): string {
  const labels = domain.split(".").filter(Boolean);
  if (labels.length >= 3 && SECOND_LEVEL.has(labels[labels.length - 2].toLowerCase()) && /^[a-z]{2}$/i.test(labels[labels.length - 1]))
    labels.splice(-2, 2);
  else if (labels.length >= 2) labels.pop();
  return labels[labels.length - 1] ?? domain;
}

export function shortAccountLabel(email: string): string {
  const e = email.toLowerCase();
  if (e.length <= 24) return e;
  const at = e.lastIndexOf("@");
  if (at < 0) return cut(e, 24);
  return `${cut(e.slice(0, at), 12)}@${cut(mainLabel(e.slice(at + 1)), 12)}`;
}

/** Short labels of several accounts; two that come out the same use their full addresses. */
export function shortAccountLabels(emails: readonly string[]): Map<string, string> {
  const short = emails.map(shortAccountLabel);
  const out = new Map<string, string>();
  emails.forEach((e, i) => out.set(e, short.filter((s) => s === short[i]).length > 1 ? e.toLowerCase() : short[i]));
  return out;
}

// --- highlighting ---------------------------------------------------------------------

function foldChar(c: string): string {
  const f = turkishFold(c);
  return f.length === 1 ? f : c.toLowerCase().charAt(0) || c;
}

/** Splits text into parts, marking the query's words (2+ characters) matched after Turkish folding. */
export function highlight(text: string, query: string): Array<{ text: string; hit: boolean }> {
  const words = turkishFold(query)
    .split(/\s+/)
    .filter((w) => w.length >= 2);
  if (!text || !words.length) return [{ text, hit: false }];
  const folded = [...text].map(foldChar);
  const chars = [...text];
  const hay = folded.join("");
  const marks = new Array<boolean>(chars.length).fill(false);
  for (const w of words) {
    for (let i = hay.indexOf(w); i >= 0; i = hay.indexOf(w, i + 1)) for (let j = i; j < i + w.length; j++) marks[j] = true;
  }
  const out: Array<{ text: string; hit: boolean }> = [];
  chars.forEach((c, i) => {
    const last = out[out.length - 1];
    if (last && last.hit === marks[i]) last.text += c;
    else out.push({ text: c, hit: marks[i] });
  });
  return out;
}
