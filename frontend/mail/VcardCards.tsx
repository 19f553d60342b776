// Contact cards for the vCard attachments of a message: who each card holds,
// whether the address book has them already, and adding one or all of the
// unknown ones. Nothing shows when the cards cannot be read or hold no one.

import { useState } from "react";
import { useQueries, useQueryClient } from "@tanstack/react-query";
import { errorText, get, queryString, request } from "../core/api";
import { t } from "../core/i18n";
import { qk } from "../core/query";
import { useShell } from "../core/shell";
import { toast } from "../core/ui";
import { addedText, cardName, isVcard, type CardContact } from "./attachmentModel";
import { Avatar } from "./avatar";
import type { PaneContext } from "./extensions";
import { accPath } from "./queries";

/** How many vCard attachments are read, and how many cards show before "{n} kişi daha". */
const VCARD_ATTACHMENTS = 3;
const FIRST_CARDS = 3;

interface Card {
  /** The attachment and the contact's place in it, as the import wants them. */
  index: number;
  pick: number;
  contact: CardContact;
}

const values = (list: { value?: string }[] | undefined) => (list ?? []).map((x) => x?.value ?? "").filter(Boolean);

export function VcardCards({ ctx }: { ctx: PaneContext }) {
  const { account, folder, uid, detail } = ctx;
  const qc = useQueryClient();
  const shell = useShell();
  const [all, setAll] = useState(false);
  const [busy, setBusy] = useState(false);
  const sources = (detail.attachments ?? []).filter(isVcard).slice(0, VCARD_ATTACHMENTS);
  const results = useQueries({
    queries: sources.map((a) => ({
      queryKey: qk.vcard(account, folder, uid, a.index),
      queryFn: () =>
        get<{ contacts?: CardContact[] }>(`${accPath(account)}/addressbook/attachment${queryString({ folder, uid, index: a.index })}`, {
          timeoutMs: 60000,
        }),
    })),
  });
  const cards: Card[] = sources.flatMap((a, i) =>
    (Array.isArray(results[i]?.data?.contacts) ? results[i].data!.contacts! : []).map((contact, pick) => ({ index: a.index, pick, contact })),
  );
  if (cards.length === 0) return null;

  const add = async (chosen: Card[]) => {
    const byAttachment = new Map<number, number[]>();
    for (const c of chosen) byAttachment.set(c.index, [...(byAttachment.get(c.index) ?? []), c.pick]);
    setBusy(true);
    let added = 0;
    try {
      for (const [index, pick] of byAttachment) {
        const r = await request<{ added?: number }>("POST", `${accPath(account)}/addressbook/attachment/import`, { folder, uid, index, pick }, { timeoutMs: 60000 });
        added += typeof r?.added === "number" ? r.added : 0;
        qc.setQueryData<{ contacts?: CardContact[] }>(qk.vcard(account, folder, uid, index), (d) =>
          d?.contacts ? { ...d, contacts: d.contacts.map((c, i) => (pick.includes(i) ? { ...c, exists: true } : c)) } : d,
        );
      }
      toast.ok(addedText(added));
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
      void qc.invalidateQueries({ queryKey: [...qk.account(account), "contacts"] });
      void qc.invalidateQueries({ queryKey: [...qk.account(account), "ab-lookup"] });
      void qc.invalidateQueries({ queryKey: qk.addressBook(account) });
    }
  };

  const unknown = cards.filter((c) => !c.contact.exists);
  const shown = all ? cards : cards.slice(0, FIRST_CARDS);
  return (
    <section className="vcards" aria-label={t("Kişi kartları")}>
      {shown.map((c) => {
        const name = cardName(c.contact);
        const work = [c.contact.jobTitle, c.contact.organization].filter(Boolean).join(" · ");
        return (
          <div key={`${c.index}-${c.pick}`} className="vcard" aria-label={name}>
            <Avatar name={name} address={values(c.contact.emails)[0]} size={40} />
            <div className="vcard-text">
              <strong>{name}</strong>
              {work && <div className="vcard-work">{work}</div>}
              {[...values(c.contact.emails).slice(0, 2), ...values(c.contact.phones).slice(0, 2)].map((v, i) => (
                <div key={i} className="vcard-line">
                  {v}
                </div>
              ))}
            </div>
            {c.contact.exists ? (
              <span className="pill pill-good">{t("Kişilerinizde")}</span>
            ) : (
              <button type="button" disabled={busy} onClick={() => void add([c])}>
                {t("Kişilere ekle")}
              </button>
            )}
          </div>
        );
      })}
      {(cards.length > FIRST_CARDS || unknown.length > 1) && (
        <div className="vcards-foot">
          {!all && cards.length > FIRST_CARDS && (
            <button type="button" className="link-button" onClick={() => setAll(true)}>
              {t("{n} kişi daha", { n: cards.length - FIRST_CARDS })}
            </button>
          )}
          {unknown.length > 1 && (
            <button type="button" disabled={busy} onClick={() => void add(unknown)}>
              {t("Tümünü ekle ({n})", { n: unknown.length })}
            </button>
          )}
          <button type="button" className="link-button" onClick={() => shell.setView({ kind: "contacts" })}>
            {t("Kişiler'i aç")}
          </button>
        </div>
      )}
    </section>
  );
}
