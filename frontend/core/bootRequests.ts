// The main window's first requests. Asked one after another as each screen
// mounts, the session check, the accounts, the folders and the inbox's first
// page cost a round trip and a render each before the first row shows; here
// they start together with the page's script, and the screens find the
// answers in the query cache under the keys they use.

import { accountPath, get, queryString } from "./api";
import { invoke } from "./bridge";
import type { FolderRecord } from "./listCache";
import { markNow } from "./marks";
import { qk, queryClient } from "./query";
import { getSettings } from "./settings";
import { activeAccount, type Account } from "./shell";

export function accountsQuery() {
  return { queryKey: qk.accounts(), queryFn: () => get<Account[]>("/v1/accounts") };
}

export function foldersRequest(account: string) {
  return {
    queryKey: qk.folders(account),
    queryFn: () => get<FolderRecord[]>(`${accountPath(account)}/folders`, { timeoutMs: 60000 }),
  };
}

/** One page of a folder's list (a first page marks its arrival for the list benchmarks). */
export function folderPageFetch<P>(account: string, folder: string, category: string | null, sort: string | null, cursor: string | null | undefined) {
  return get<P>(`${accountPath(account)}/messages${queryString({ folder, cursor, category, sort })}`, { timeoutMs: 90000 }).then((page) => {
    if (!cursor) markNow("orvane-list-data");
    return page;
  });
}

export async function hasSession(): Promise<boolean> {
  try {
    return (await invoke<boolean>("has_session")) === true;
  } catch {
    return false;
  }
}

let startCheck: Promise<boolean> | null = null;

/** The session check started with the page, handed out once; later checks ask again. */
export function sessionAtStart(): Promise<boolean> {
  const p = startCheck ?? hasSession();
  startCheck = null;
  return p;
}

/**
 * The active account's folders and the first page of its inbox, as the mail
 * screen asks for them. The inbox is asked for ahead only in the default order
 * (a chosen order depends on what the service answered before).
 */
function prefetchInbox(account: string): void {
  void queryClient.prefetchQuery(foldersRequest(account));
  if (getSettings().listSort !== "date") return;
  void queryClient.prefetchInfiniteQuery({
    queryKey: qk.list(account, "inbox"),
    queryFn: ({ pageParam }) => folderPageFetch(account, "inbox", null, null, pageParam),
    initialPageParam: null as string | null,
    getNextPageParam: () => undefined,
  });
}

/**
 * Starts the main window's first requests. A window signed in when it last
 * ran knows its active account: the accounts, folders and inbox go out beside
 * the session check. Otherwise the accounts follow a session that is there,
 * and the folders and inbox follow the accounts. `onSignedIn` runs as soon as
 * a session is known to be there (the caller loads the mail screen then).
 */
export function startBootRequests(onSignedIn: () => void): void {
  const known = getSettings().activeAccount;
  startCheck = hasSession();
  if (known) {
    onSignedIn();
    void queryClient.prefetchQuery(accountsQuery());
    prefetchInbox(known);
    return;
  }
  void startCheck.then((yes) => {
    if (!yes) return;
    onSignedIn();
    void queryClient
      .fetchQuery(accountsQuery())
      .then((list) => {
        const acc = Array.isArray(list) ? activeAccount(list, null) : null;
        if (acc && !acc.needsReauth) prefetchInbox(acc.id);
      })
      .catch(() => {});
  });
}
