// Cache helpers for message lists. A folder can be cached under several names
// (its path, its role, "inbox"/"INBOX"), and one message can appear in the
// folder's pages, in search results, in the starred and labelled lists and in
// all inboxes. These helpers change all of them at once, so an action shows
// its result immediately and can be rolled back when the service refuses it.

import type { QueryClient, QueryKey } from "@tanstack/react-query";
import { qk } from "./query";

export interface MessageItem {
  uid: number;
  /** Present in search, starred, labelled and all-inboxes results. */
  folder?: string;
  /** Present in all-inboxes results. */
  account?: string;
  date?: string;
  [field: string]: unknown;
}

export interface FolderRecord {
  path: string;
  role?: string | null;
  [field: string]: unknown;
}

/** A change: a list of items in, the list they become out. */
export type ListChange = (items: MessageItem[]) => MessageItem[];

/** A cache a patch touched, with its data from before the patch. */
export type Touched = [QueryKey, unknown];

const FLAT_KINDS = new Set(["search", "search-body", "starred", "labeled"]);

function foldersOf(qc: QueryClient, account: string): FolderRecord[] {
  const data = qc.getQueryData<unknown>(qk.folders(account));
  return Array.isArray(data) ? (data as FolderRecord[]) : [];
}

function isInbox(folders: FolderRecord[], folder: string): boolean {
  if (folder.toLowerCase() === "inbox") return true;
  return folders.some((f) => f.path === folder && f.role === "inbox");
}

/** Every name under which a folder's lists may be cached. */
export function folderAliases(qc: QueryClient, account: string, folder: string): string[] {
  const folders = foldersOf(qc, account);
  const out = new Set<string>([folder]);
  for (const f of folders) {
    if (f.role && f.role === folder) out.add(f.path);
    if (f.path === folder && f.role) out.add(f.role);
  }
  if (isInbox(folders, folder)) {
    out.add("inbox");
    out.add("INBOX");
  }
  return [...out];
}

/** The one path a folder resolves to: "INBOX" for the inbox, a role's folder path, else itself. */
export function resolveFolder(qc: QueryClient, account: string, folder: string): string {
  const folders = foldersOf(qc, account);
  if (isInbox(folders, folder)) return "INBOX";
  const byRole = folders.find((f) => f.role && f.role === folder);
  return byRole ? byRole.path : folder;
}

/** Matches every cached list of the folder, under any of its names. */
export function listQueryFilter(qc: QueryClient, account: string, folder: string) {
  const aliases = new Set(folderAliases(qc, account, folder));
  return {
    predicate: (q: { queryKey: QueryKey }) =>
      q.queryKey[0] === "acc" &&
      q.queryKey[1] === account &&
      q.queryKey[2] === "list" &&
      aliases.has(q.queryKey[3] as string),
  };
}

function flatFilter(account: string) {
  return {
    predicate: (q: { queryKey: QueryKey }) =>
      q.queryKey[0] === "acc" && q.queryKey[1] === account && FLAT_KINDS.has(q.queryKey[2] as string),
  };
}

function unifiedFilter() {
  return { predicate: (q: { queryKey: QueryKey }) => q.queryKey[0] === "unified" };
}

interface Paged {
  pages: Array<{ items?: MessageItem[]; [k: string]: unknown }>;
  pageParams: unknown[];
}

function isPaged(d: unknown): d is Paged {
  return !!d && typeof d === "object" && Array.isArray((d as Paged).pages);
}

function itemsOf(d: unknown): MessageItem[] | null {
  if (Array.isArray(d)) return d as MessageItem[];
  if (d && typeof d === "object" && Array.isArray((d as { items?: unknown }).items))
    return (d as { items: MessageItem[] }).items;
  return null;
}

function withItems(d: unknown, items: MessageItem[]): unknown {
  // A bare array stays a bare array; an object keeps its other fields (partial, timedOut, nextCursor…).
  return Array.isArray(d) ? items : { ...(d as object), items };
}

function byDateDesc(a: MessageItem, b: MessageItem): number {
  const ta = a.date ? Date.parse(a.date) : 0;
  const tb = b.date ? Date.parse(b.date) : 0;
  return (Number.isNaN(tb) ? 0 : tb) - (Number.isNaN(ta) ? 0 : ta);
}

/**
 * Applies `change` to the subset of `items` chosen by `pick`: dropped items go,
 * changed items replace their originals in place (matched by uid), the rest stay.
 */
function patchSubset(items: MessageItem[], pick: (m: MessageItem) => boolean, change: ListChange): MessageItem[] | null {
  const chosen = items.filter(pick);
  if (chosen.length === 0) return null;
  const changed = new Map<number, MessageItem>();
  for (const m of change(chosen)) changed.set(m.uid, m);
  const out: MessageItem[] = [];
  for (const m of items) {
    if (!pick(m)) out.push(m);
    else if (changed.has(m.uid)) out.push(changed.get(m.uid)!);
  }
  return out;
}

/**
 * Applies a change to every cached list that shows the folder's messages:
 * its pages under every alias, the account's search, starred and labelled
 * results, and — for the inbox — the all-inboxes pages. Returns what it
 * touched, with the data from before, for `rollback`.
 */
export function patchLists(qc: QueryClient, account: string, folder: string, change: ListChange): Touched[] {
  const touched: Touched[] = [];
  const set = (key: QueryKey, before: unknown, after: unknown) => {
    touched.push([key, before]);
    qc.setQueryData(key, after);
  };

  for (const [key, data] of qc.getQueriesData<unknown>(listQueryFilter(qc, account, folder))) {
    if (isPaged(data)) {
      set(key, data, { ...data, pages: data.pages.map((p) => ({ ...p, items: change(p.items ?? []) })) });
    } else {
      const items = itemsOf(data);
      if (items) set(key, data, withItems(data, change(items)));
    }
  }

  const target = resolveFolder(qc, account, folder);
  const sameFolder = (m: MessageItem) => resolveFolder(qc, account, m.folder ?? folder) === target;
  for (const [key, data] of qc.getQueriesData<unknown>(flatFilter(account))) {
    const items = itemsOf(data);
    if (!items) continue;
    const next = patchSubset(items, sameFolder, change);
    if (next) set(key, data, withItems(data, next));
  }

  if (folderAliases(qc, account, folder).includes("inbox")) {
    for (const [key, data] of qc.getQueriesData<unknown>(unifiedFilter())) {
      if (!isPaged(data)) continue;
      let changedAny = false;
      const pages = data.pages.map((p) => {
        const items = p.items ?? [];
        const mine = items.filter((m) => m.account === account);
        if (mine.length === 0) return p;
        changedAny = true;
        const others = items.filter((m) => m.account !== account);
        return { ...p, items: [...others, ...change(mine)].sort(byDateDesc) };
      });
      if (changedAny) set(key, data, { ...data, pages });
    }
  }
  return touched;
}

/** Puts back what a patch touched. */
export function rollback(qc: QueryClient, touched: Touched[]): void {
  for (const [key, before] of touched) qc.setQueryData(key, before);
}

/** Drops the messages with these uids from every list of the folder. */
export function removeMessages(qc: QueryClient, account: string, folder: string, uids: Iterable<number>): Touched[] {
  const gone = new Set(uids);
  return patchLists(qc, account, folder, (items) => items.filter((m) => !gone.has(m.uid)));
}

/** Re-reads every list of the folder, the account's flat results and, for the inbox, all inboxes. */
export function invalidateFolderLists(qc: QueryClient, account: string, folder: string): Promise<void> {
  const jobs = [qc.invalidateQueries(listQueryFilter(qc, account, folder)), qc.invalidateQueries(flatFilter(account))];
  if (folderAliases(qc, account, folder).includes("inbox")) jobs.push(qc.invalidateQueries(unifiedFilter()));
  return Promise.all(jobs).then(() => undefined);
}

// --- pending-removal marks ---------------------------------------------------

const pending = new Set<string>();

/**
 * Marks of messages an action is removing, so that a list refresh arriving
 * before the service answered does not bring them back. Lists filter marked
 * items out of what they render.
 */
export const pendingRemoval = {
  key(qc: QueryClient, account: string, folder: string, uid: number): string {
    return `${account}|${resolveFolder(qc, account, folder)}|${uid}`;
  },
  add(qc: QueryClient, account: string, folder: string, uids: Iterable<number>): void {
    for (const uid of uids) pending.add(this.key(qc, account, folder, uid));
  },
  delete(qc: QueryClient, account: string, folder: string, uids: Iterable<number>): void {
    for (const uid of uids) pending.delete(this.key(qc, account, folder, uid));
  },
  has(qc: QueryClient, account: string, folder: string, uid: number): boolean {
    return pending.has(this.key(qc, account, folder, uid));
  },
  clear(): void {
    pending.clear();
  },
};

/**
 * The pattern of every list action: patch the caches at once, send the
 * request, roll back and report on failure, and re-read what it touched.
 *
 *   await optimistic({
 *     qc,
 *     patch: () => patchLists(qc, acc, folder, markSeen(uids)),
 *     send: () => request("POST", `/v1/accounts/${acc}/flags`, body),
 *     onError: (e) => toast.error(errorText(e)),
 *     settle: () => invalidateFolderLists(qc, acc, folder),
 *   });
 */
export async function optimistic<T>(job: {
  patch: () => Touched[];
  send: () => Promise<T>;
  onError?: (e: unknown) => void;
  settle?: () => unknown;
  qc: QueryClient;
}): Promise<T | undefined> {
  const touched = job.patch();
  try {
    return await job.send();
  } catch (e) {
    rollback(job.qc, touched);
    job.onError?.(e);
    return undefined;
  } finally {
    try {
      await job.settle?.();
    } catch {
      /* a failed re-read is not the action's failure */
    }
  }
}
