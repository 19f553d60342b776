// The one-time moves of what earlier versions kept on this computer: the
// signature designer's fields become the account's default identity's
// signature (or a new default identity), and the local templates go to the
// service. Each runs once per account and run, while the service says it has
// not happened yet; a failure leaves it for the next load.

import { useEffect } from "react";
import { useQuery } from "@tanstack/react-query";
import { accountPath, request } from "../core/api";
import { pickIdentity, type IdentityList } from "../core/identities";
import { qk, queryClient } from "../core/query";
import { getSettings, type SignatureFields } from "../core/settings";
import type { Account } from "../core/shell";
import { identitiesKey, useIdentities } from "../core/useIdentities";
import { moveLocalTemplates, templatesQuery } from "./templates";

/** Accounts whose move ran (or runs) in this run. */
const running = new Set<string>();

/** The local signature of an account (kept by its id or, in older versions, by its address). */
export function localSignature(signatures: Record<string, SignatureFields> | undefined, acc: Pick<Account, "id" | "email">): SignatureFields | null {
  const all = signatures && typeof signatures === "object" ? signatures : {};
  return all[acc.id] ?? all[acc.email] ?? all[acc.email.toLowerCase()] ?? null;
}

/** The older builder signature that the local fields stand for. */
export function legacyFromLocal(l: SignatureFields): Record<string, unknown> {
  return { template: l.template, name: l.name, title: l.title, company: l.company, phone: l.phone, website: l.website, email: l.email, accent: l.accent, social: l.social ?? {} };
}

export async function moveLocalSignature(acc: Account, list: IdentityList, local: SignatureFields | null): Promise<void> {
  if (list.localSigMigrated || running.has(acc.id)) return;
  running.add(acc.id);
  try {
    const prefs: Record<string, boolean> = { localSigMigrated: true };
    if (local?.enabled && ((local.name ?? "").trim() || (local.company ?? "").trim())) {
      const signature = { mode: "builder", builder: legacyFromLocal(local) };
      const def = pickIdentity(list.identities);
      if (def && (def.signature?.mode ?? "none") === "none" && !def.domainSig) {
        await request("PUT", `${accountPath(acc.id)}/identities/${encodeURIComponent(def.id)}`, {
          name: (def.name ?? "").trim() || local.name.trim(),
          organization: def.organization ?? "",
          replyTo: def.replyTo ?? [],
          bcc: def.bcc ?? [],
          signature,
        });
      } else {
        const made = await request<{ id?: string }>("POST", `${accountPath(acc.id)}/identities`, {
          name: local.name.trim() || acc.displayName || "",
          organization: "",
          replyTo: [],
          bcc: [],
          signature,
        });
        if (made?.id) await request("POST", `${accountPath(acc.id)}/identities/${encodeURIComponent(made.id)}/default`);
      }
      prefs.sigOnReply = !!local.onReply;
    }
    await request("PUT", `${accountPath(acc.id)}/mail-prefs`, prefs);
    void queryClient.invalidateQueries({ queryKey: identitiesKey(acc.id) });
    void queryClient.invalidateQueries({ queryKey: qk.accounts() });
  } catch {
    // Silent: the next identities load tries again.
    running.delete(acc.id);
  }
}

/** Runs both moves for the active account of the main window; draws nothing. */
export function LocalMoves({ acc }: { acc: Account }) {
  const ids = useIdentities(acc.id);
  const templates = useQuery(templatesQuery(acc.id));
  useEffect(() => {
    if (!ids.loaded || ids.localSigMigrated) return;
    void moveLocalSignature(acc, ids, localSignature(getSettings().signatures, acc));
  }, [acc, ids]);
  useEffect(() => {
    if (templates.data) void moveLocalTemplates(acc.id, templates.data, getSettings().templates ?? []);
  }, [acc.id, templates.data]);
  return null;
}
