// The query cache: one TanStack Query client per window. Keys are arrays;
// every account-scoped key begins with "acc" and the account id, so that all
// queries of an account share the prefix ["acc", id]. Freshness, refresh
// intervals and the retry rule are decided here from the key, so a screen
// only names its key and its query function.

import {
  QueryClient,
  type DefaultError,
  type DefaultedQueryObserverOptions,
  type QueryKey,
  type QueryObserverOptions,
} from "@tanstack/react-query";

/** The id used in keys when there is no account. */
export const NO_ACCOUNT = "-";

const acc = (id: string | null | undefined) => ["acc", id || NO_ACCOUNT] as const;

/** The cache keys of the program. */
export const qk = {
  accounts: () => ["accounts"] as const,
  folders: (id: string) => [...acc(id), "folders"] as const,
  list: (id: string, folder: string, category: string | null = null, sort: string | null = null) =>
    [...acc(id), "list", folder, category, sort] as const,
  /** The VIP view's pages: an inbox list whose key carries the entries, so a changed list reloads it. */
  vipList: (id: string, entries: readonly string[]) => [...acc(id), "list", "inbox", "vip", entries.join(" ")] as const,
  unified: (ids: readonly string[]) => ["unified", ...ids] as const,
  message: (id: string, folder: string, uid: number) => [...acc(id), "msg", folder, uid] as const,
  thread: (id: string, folder: string, uid: number) => [...acc(id), "thread", folder, uid] as const,
  search: (id: string, ...rest: unknown[]) => [...acc(id), "search", ...rest] as const,
  searchBody: (id: string, ...rest: unknown[]) => [...acc(id), "search-body", ...rest] as const,
  starred: (id: string) => [...acc(id), "starred"] as const,
  labeled: (id: string, label: string) => [...acc(id), "labeled", label] as const,
  sentStatus: (id: string, uids: string) => [...acc(id), "sent-status", uids] as const,
  sentAlerts: (id: string) => [...acc(id), "sent-alerts"] as const,
  vip: (id: string) => [...acc(id), "vip"] as const,
  vipUnread: (id: string, n: number) => [...acc(id), "vip", "unread", n] as const,
  userPrefs: (id: string) => [...acc(id), "user-prefs"] as const,
  scheduled: (id: string) => [...acc(id), "scheduled"] as const,
  /** The account's muted conversations. */
  muted: (id: string) => [...acc(id), "muted"] as const,
  /** The account's server-side rules (muting adds one). */
  filters: (id: string) => [...acc(id), "filters"] as const,
  storage: (id: string, light: boolean) => [...acc(id), "storage", light] as const,
  sending: (id: string) => [...acc(id), "sending"] as const,
  manage: (id: string) => [...acc(id), "manage"] as const,
  sessions: (id: string) => [...acc(id), "sessions"] as const,
  list2: (id: string, name: string) => [...acc(id), "list2", name] as const,
  quarantine: (id: string, dir: string) => [...acc(id), "quarantine", dir] as const,
  rules: (id: string) => [...acc(id), "rules"] as const,
  contacts: (id: string, q: string) => [...acc(id), "contacts", q] as const,
  /** The address book: contact pages, one contact, groups (each key begins so). */
  addressBook: (id: string) => [...acc(id), "ab"] as const,
  tasks: (id: string) => [...acc(id), "tasks"] as const,
  notes: (id: string) => [...acc(id), "notes"] as const,
  /** Every calendar query of an account (the calendar's own keys begin so). */
  calendar: (id: string) => [...acc(id), "cal"] as const,
  /** The service calendar's event for an invitation's UID. */
  calByUid: (id: string, uid: string) => [...acc(id), "cal", "uid", uid] as const,
  /** The contacts of a vCard attachment. */
  vcard: (id: string, folder: string, uid: number, index: number) => [...acc(id), "vcard", folder, uid, index] as const,
  /** The account's WebDAV file store connection. */
  webdav: (id: string) => [...acc(id), "webdav"] as const,
  designDefault: () => ["design-default"] as const,
  /** The side bar's widgets: ["widget", "weather" | "fx" | "news", id, query], ["widget", "city", q], ["widget", "logins", id]. */
  widget: (kind: "weather" | "city" | "fx" | "news" | "logins", ...rest: string[]) => ["widget", kind, ...rest] as const,
  /** Every query of one account. */
  account: (id: string) => acc(id),
};

export interface Policy {
  /** Fresh for this many milliseconds. */
  staleTime: number;
  /** Refetched this often while observed, or false. */
  refetchInterval: number | false;
  /** Whether a failure may be retried (by the rule below). */
  retry: boolean;
}

const S = 1000;
const DEFAULT_POLICY: Policy = { staleTime: 20 * S, refetchInterval: false, retry: true };

function isInboxName(folder: unknown): boolean {
  return typeof folder === "string" && folder.toLowerCase() === "inbox";
}

/**
 * The freshness, refresh interval and retry of a key. `activeAccount` is the
 * id of the account the main screen shows (folders refresh faster for it).
 */
export function policyFor(key: QueryKey, activeAccount: string | null = null): Policy {
  const p = (staleTime: number, refetchInterval: number | false = false, retry = true): Policy => ({
    staleTime,
    refetchInterval,
    retry,
  });
  if (key[0] === "accounts") return p(60 * S);
  if (key[0] === "unified") return p(20 * S, 180 * S);
  if (key[0] === "design-default") return p(3600 * S, false, false);
  if (key[0] === "widget") {
    const M = 60 * S;
    switch (key[1]) {
      case "weather":
      case "fx":
        return p(15 * M, 30 * M);
      case "news":
        return p(10 * M, 15 * M);
      case "city":
        return p(24 * 60 * M, false, false);
      case "logins":
        return p(60 * S);
    }
  }
  if (key[0] !== "acc") return DEFAULT_POLICY;
  const id = key[1];
  switch (key[2]) {
    case "folders":
      return p(20 * S, id === activeAccount ? 120 * S : 600 * S);
    case "list":
      return p(20 * S, isInboxName(key[3]) ? 180 * S : false);
    case "msg":
      return p(300 * S);
    case "thread":
      return p(60 * S);
    case "search":
    case "search-body":
      return p(30 * S);
    case "sent-status":
      return p(60 * S, 120 * S, false);
    case "sent-alerts":
      return p(30 * S, 120 * S, false);
    case "vip":
      return key[3] === "unread" ? p(30 * S, 120 * S) : p(300 * S);
    case "user-prefs":
      return p(300 * S);
    case "scheduled":
      return p(20 * S, 120 * S);
    case "muted":
      return p(300 * S, false, false);
    case "labeled":
      return p(20 * S);
    case "storage":
      return p(key[3] ? 600 * S : 0, false, false);
    case "sending":
      return p(60 * S);
    case "manage":
      return p(60 * S, false, false);
    case "list2":
      return p(20 * S, false, false);
    case "rules":
      return p(30 * S);
    case "quarantine":
      return p(20 * S, false, false);
    case "contacts":
    case "vcard":
    case "webdav":
      return p(300 * S);
    case "cal":
      return key[3] === "uid" ? p(30 * S) : DEFAULT_POLICY;
    case "ab":
      return key[3] === "groups" ? p(60 * S) : p(30 * S);
    case "tasks":
      return p(30 * S);
    case "notes":
      return p(60 * S);
    default:
      return DEFAULT_POLICY;
  }
}

/**
 * A failed query is retried once, and only when the error has no status (a
 * host rejection, a thrown bug) or a status of 500 or more. A 4xx answer and an
 * unreachable service (status 0) are not retried.
 */
export function shouldRetry(failureCount: number, error: unknown): boolean {
  if (failureCount >= 1) return false;
  const status =
    error && typeof error === "object" && typeof (error as { status?: unknown }).status === "number"
      ? (error as { status: number }).status
      : null;
  return status === null || status >= 500;
}

export const RETRY_DELAY_MS = 1000;

/** The query client of the page, deciding each query's defaults from its key. */
export class OrvaneQueryClient extends QueryClient {
  /** The account whose folders refresh every 2 minutes (others every 10). */
  activeAccount: string | null = null;

  override defaultQueryOptions<
    TQueryFnData = unknown,
    TError = DefaultError,
    TData = TQueryFnData,
    TQueryData = TQueryFnData,
    TQueryKey extends QueryKey = QueryKey,
    TPageParam = never,
  >(
    options:
      | QueryObserverOptions<TQueryFnData, TError, TData, TQueryData, TQueryKey, TPageParam>
      | DefaultedQueryObserverOptions<TQueryFnData, TError, TData, TQueryData, TQueryKey>,
  ): DefaultedQueryObserverOptions<TQueryFnData, TError, TData, TQueryData, TQueryKey> {
    const o = super.defaultQueryOptions(options);
    if (!o.queryKey) return o;
    const policy = policyFor(o.queryKey, this.activeAccount);
    if (o.staleTime === undefined) o.staleTime = policy.staleTime;
    if (o.refetchInterval === undefined) o.refetchInterval = policy.refetchInterval;
    // A key marked as not retried is never retried, whatever the screen asked.
    if (!policy.retry) o.retry = false;
    else if (o.retry === undefined) o.retry = shouldRetry;
    if (o.retryDelay === undefined) o.retryDelay = RETRY_DELAY_MS;
    return o;
  }
}

export function createQueryClient(): OrvaneQueryClient {
  return new OrvaneQueryClient({
    defaultOptions: {
      queries: { refetchOnWindowFocus: false },
    },
  });
}

/** The one query client of this window. */
export const queryClient = createQueryClient();
