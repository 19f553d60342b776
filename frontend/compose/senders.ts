// Who a message is written from: the signed-in accounts offered as senders and
// the account's identities (name, reply-to, organisation, extra Bcc).

import { useQuery } from "@tanstack/react-query";
import { get } from "../core/api";

export interface Identity {
  id: string;
  name?: string;
  organization?: string;
  replyTo?: string[];
  bcc?: string[];
  isDefault?: boolean;
  [field: string]: unknown;
}

export interface IdentityPrefs {
  sigSeparator?: boolean;
  sigOnReply?: boolean;
  sigAboveQuote?: boolean;
}

/** An account as the sender list shows it: the display name and the address in angle brackets. */
export function accountLabel(a: { email: string; displayName?: string | null }): string {
  const name = (a.displayName ?? "").trim();
  return name ? `${name} <${a.email}>` : a.email;
}

/** An identity as its selector shows it, with the organisation after a middle dot. */
export function identityLabel(i: Identity, email: string): string {
  const name = (i.name ?? "").trim();
  const org = (i.organization ?? "").trim();
  return `${name ? `${name} <${email}>` : email}${org ? ` · ${org}` : ""}`;
}

/** The identity in use: the chosen one, else the one marked default, else the first. */
export function currentIdentity(list: Identity[], chosen: string | null | undefined): Identity | null {
  return list.find((i) => i.id === chosen) ?? list.find((i) => i.isDefault) ?? list[0] ?? null;
}

function readIdentities(body: unknown): { identities: Identity[]; prefs: IdentityPrefs | null } {
  const b = body && typeof body === "object" ? (body as { identities?: unknown; prefs?: unknown }) : {};
  const identities = Array.isArray(b.identities)
    ? b.identities.filter((i): i is Identity => !!i && typeof i === "object" && (typeof (i as Identity).id === "string" || typeof (i as Identity).id === "number")).map((i) => ({ ...i, id: String(i.id) }))
    : [];
  const prefs = b.prefs && typeof b.prefs === "object" ? (b.prefs as IdentityPrefs) : null;
  return { identities, prefs };
}

/**
 * The account's identities. A service that does not offer them (404) or a failed
 * request leaves the panel with none: it then writes as the account itself.
 */
export function useIdentities(accId: string): { identities: Identity[]; prefs: IdentityPrefs | null; loaded: boolean } {
  const q = useQuery({
    queryKey: ["acc", accId, "identities"],
    queryFn: async () => {
      try {
        return readIdentities(await get(`/v1/accounts/${encodeURIComponent(accId)}/identities`));
      } catch {
        return { identities: [], prefs: null };
      }
    },
    staleTime: 300000,
    retry: false,
  });
  return { identities: q.data?.identities ?? [], prefs: q.data?.prefs ?? null, loaded: !q.isPending };
}
