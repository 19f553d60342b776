// The identities request, cached once per account for every screen that
// writes as the user; a failure counts as no identities there.

import { useQuery } from "@tanstack/react-query";
import { get } from "./api";
import { parseIdentities, type IdentityList } from "./identities";
import { qk } from "./query";

export const identitiesKey = (accId: string) => [...qk.account(accId), "identities"] as const;

export function identitiesQuery(accId: string) {
  return {
    queryKey: identitiesKey(accId),
    // A failure is an error of the query: screens that write as the user then
    // write as the account, the settings screen shows the error text.
    queryFn: async (): Promise<IdentityList> => parseIdentities(await get(`/v1/accounts/${encodeURIComponent(accId)}/identities`)),
    staleTime: 60000,
    retry: false,
  };
}

/** The account's identities; `loaded` once the request has answered (or failed). */
export function useIdentities(accId: string): IdentityList & { loaded: boolean } {
  const q = useQuery(identitiesQuery(accId));
  return { ...(q.data ?? parseIdentities(null)), loaded: !q.isPending };
}
