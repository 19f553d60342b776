// The account's WebDAV file store: whether one is connected, and its listing.

import { useQuery } from "@tanstack/react-query";
import { get } from "./api";
import { qk } from "./query";

export interface StoreConnection {
  url: string;
  username: string;
}
export interface StoreEntry {
  name: string;
  path: string;
  dir: boolean;
  size: number | null;
}

export const storePath = (accountId: string) => `/v1/accounts/${encodeURIComponent(accountId)}/webdav`;

export function useStoreConnection(accountId: string) {
  return useQuery({
    queryKey: qk.webdav(accountId),
    queryFn: async () => (await get<{ connection: StoreConnection | null }>(storePath(accountId))).connection,
  });
}

export function listStore(accountId: string, path: string): Promise<StoreEntry[]> {
  return get<StoreEntry[]>(`${storePath(accountId)}/list?path=${encodeURIComponent(path)}`, { timeoutMs: 60000 });
}

/** The breadcrumbs of a store path: [label, path] from the root ("" labelled by the caller). */
export function crumbs(path: string): [string, string][] {
  const out: [string, string][] = [];
  let at = "";
  for (const seg of path.split("/").filter(Boolean)) {
    at += `${seg}/`;
    out.push([seg, at]);
  }
  return out;
}
