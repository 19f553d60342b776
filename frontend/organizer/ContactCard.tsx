// The card the reading pane shows while the pointer rests on a sender who is a contact: the
// name, job and organisation, addresses and numbers, and a way to the contact.

import { useQuery } from "@tanstack/react-query";
import { t } from "../core/i18n";
import { Avatar } from "../mail";
import { contactKey, fetchContact } from "./addressBook";
import { displayName } from "./contactModel";

export function ContactCard({ account, id, onOpen }: { account: string; id: string; onOpen: () => void }) {
  const q = useQuery({ queryKey: contactKey(account, id), queryFn: () => fetchContact(account, id), retry: false });
  const c = q.data;
  if (!c) return null;
  const name = displayName(c);
  const line = [c.jobTitle, c.organization].filter(Boolean).join(" · ");
  return (
    <div className="contact-card" role="dialog" aria-label={name}>
      <div className="contact-card-head">
        <Avatar name={name} address={c.emails[0]?.value} size={40} />
        <div>
          <strong>{name}</strong>
          {line && <div className="muted">{line}</div>}
        </div>
      </div>
      {c.emails.slice(0, 3).map((e) => (
        <div key={e.value} className="muted">
          {e.value}
        </div>
      ))}
      {c.phones.slice(0, 2).map((p) => (
        <div key={p.value} className="muted">
          {p.value}
        </div>
      ))}
      <button type="button" className="link-button" onClick={onOpen}>
        {t("Kişilerde göster")}
      </button>
    </div>
  );
}
