// Who a message is written from: the signed-in accounts offered as senders and
// the account's identities (name, reply-to, organisation, extra Bcc).

import { pickIdentity, type Identity } from "../core/identities";

export type { Identity } from "../core/identities";
export { useIdentities } from "../core/useIdentities";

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
export const currentIdentity = (list: Identity[], chosen: string | null | undefined): Identity | null => pickIdentity(list, chosen);


