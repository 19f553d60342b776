// Query definitions of the mail core: folders, folder pages, all inboxes,
// VIP, starred, labels, muted conversations, message detail, conversation
// and storage.

import { accountPath, get, queryString } from "../core/api";
import { folderPageFetch as pageFetch, foldersRequest } from "../core/bootRequests";
import { qk } from "../core/query";
import type { Address, Item, Page } from "./listModel";
import type { Folder, Storage } from "./folders";

/** The account's service path (mail's name for core's accountPath). */
export const accPath = accountPath;

export type SortValue = "date" | "date-asc" | "from" | "subject" | "size";
export const SORTS: SortValue[] = ["date", "date-asc", "from", "subject", "size"];

export interface FolderPage extends Page {
  items?: Item[];
  nextCursor?: string | null;
  uidValidity?: number;
  sort?: SortValue | null;
  sortOptions?: SortValue[];
}

export function folderPageFetch(account: string, folder: string, category: string | null, sort: string | null, cursor: string | null | undefined) {
  return pageFetch<FolderPage>(account, folder, category, sort, cursor);
}

/** A page of the inbox's mail from VIP senders. */
export function vipPageFetch(account: string, cursor: string | null | undefined) {
  return get<FolderPage>(`${accPath(account)}/vip/messages${queryString({ cursor })}`, { timeoutMs: 90000 });
}

/** The account's VIP list: lower-case addresses and "@domain" entries. */
export function vipQuery(account: string) {
  return {
    queryKey: qk.vip(account),
    queryFn: () => get<{ vip?: string[] }>(`${accPath(account)}/vip`),
  };
}

export const vipEntries = (d: { vip?: unknown } | null | undefined): string[] =>
  Array.isArray(d?.vip) ? d.vip.filter((x): x is string => typeof x === "string" && x !== "") : [];

export function foldersQuery(account: string) {
  const q = foldersRequest(account);
  return { queryKey: q.queryKey, queryFn: q.queryFn as () => Promise<Folder[]> };
}

export function storageQuery(account: string) {
  return {
    queryKey: qk.storage(account, true),
    queryFn: () => get<Storage>(`${accPath(account)}/storage?light=1`),
  };
}

export interface Attachment {
  index: number;
  filename?: string;
  contentType?: string;
  size?: number;
}

/** A message attached to another (a forward as attachment, an entry of a digest), as read by the service. */
export interface AttachedMessage {
  index: number;
  depth?: number;
  subject?: string;
  from?: Address | null;
  to?: Address[];
  cc?: Address[];
  date?: string | null;
  html?: string;
  text?: string;
  bodyCut?: boolean;
}

export interface Detail {
  uid: number;
  folder?: string;
  messageId?: string;
  subject?: string;
  date?: string;
  from?: Address | null;
  to?: Address[];
  cc?: Address[];
  bcc?: Address[];
  replyTo?: Address[];
  seen?: boolean;
  flagged?: boolean;
  labels?: string[];
  html?: string;
  text?: string;
  hasRemoteContent?: boolean;
  attachments?: Attachment[];
  large?: boolean;
  invite?: unknown;
  deliveryReport?: unknown;
  smime?: { status?: string; signer?: { name?: string; emails?: string[]; issuer?: string; validTo?: string } } | null;
  priority?: "high" | "low";
  readReceiptTo?: string | null;
  mdnSent?: boolean;
  listUnsubscribe?: string | null;
  size?: number;
  bodyCut?: boolean;
  attachedMessages?: AttachedMessage[];
  [field: string]: unknown;
}

export function messageQuery(account: string, folder: string, uid: number, timeoutMs = 90000) {
  return {
    queryKey: qk.message(account, folder, uid),
    queryFn: () => get<Detail>(`${accPath(account)}/message${queryString({ folder, uid })}`, { timeoutMs }),
  };
}

export interface ThreadEntry {
  uid: number;
  folder: string;
  from?: Address | null;
  preview?: string;
  date?: string;
}

export function threadQuery(account: string, folder: string, uid: number) {
  return {
    queryKey: qk.thread(account, folder, uid),
    queryFn: () => get<ThreadEntry[]>(`${accPath(account)}/thread${queryString({ folder, uid })}`, { timeoutMs: 60000 }),
  };
}

/** The messages of one label across the account's folders, each with its `folder`. */
export function labeledQuery(account: string, label: string) {
  return {
    queryKey: qk.labeled(account, label),
    queryFn: async () => {
      const d = await get<Item[] | { items?: Item[] }>(`${accPath(account)}/labeled${queryString({ label })}`, { timeoutMs: 90000 });
      return Array.isArray(d) ? d : Array.isArray(d?.items) ? d.items : [];
    },
  };
}

export interface MutedAnswer {
  muted?: Array<{ name: string; ids: string[] }>;
  supported?: boolean;
}

/** The account's muted conversations and whether its filtering can mute at all. */
export function mutedQuery(account: string) {
  return {
    queryKey: qk.muted(account),
    queryFn: () => get<MutedAnswer>(`${accPath(account)}/muted`, { timeoutMs: 60000 }),
  };
}

export function starredQuery(account: string) {
  return {
    queryKey: qk.starred(account),
    queryFn: async () => {
      const d = await get<Item[] | { items?: Item[] }>(`${accPath(account)}/starred`);
      return Array.isArray(d) ? d : Array.isArray(d?.items) ? d.items : [];
    },
  };
}

/** The account's sent alerts: fresh for 30 s, polled every 120 s and on focus, never retried. */
export function sentAlertsQuery(account: string) {
  return {
    queryKey: qk.sentAlerts(account),
    queryFn: () => get<unknown>(`${accPath(account)}/sent-alerts`, { timeoutMs: 60000 }),
    staleTime: 30000,
    refetchInterval: 120000,
    refetchOnWindowFocus: true,
    retry: false,
  };
}
