// One contact as the address book shows it: the header with its groups and source, then each
// address, number, web address and the rest, each with a copy button.

import { useQuery } from "@tanstack/react-query";
import { errorText } from "../core/api";
import { openExternal } from "../core/files";
import { t } from "../core/i18n";
import { toast } from "../core/ui";
import { Avatar } from "../mail";
import { contactKey, fetchContact } from "./addressBook";
import { addressLine, birthdayText, displayName, labelText, sourceText, type Contact, type Group } from "./contactModel";
import { confirmDelete } from "./contactActions";

async function copy(what: string, text: string) {
  try {
    await navigator.clipboard.writeText(text);
    toast.ok(t("{what} panoya kopyalandı", { what }));
  } catch {
    toast.error(t("Kopyalanamadı"));
  }
}

function Row({ label, children, copyText, what }: { label: string; children: React.ReactNode; copyText?: string; what?: string }) {
  return (
    <div className="contact-field">
      <span className="contact-field-label muted">{label}</span>
      <span className="contact-field-value">{children}</span>
      {copyText && (
        <button type="button" className="link-button" onClick={() => void copy(what ?? label, copyText)}>
          {t("Kopyala")}
        </button>
      )}
    </div>
  );
}

export function ContactView(p: {
  acc: string;
  id: string;
  groups: Group[];
  onEdit: () => void;
  onWrite: (c: Contact) => void;
  onGroups: (el: HTMLElement, c: Contact) => void;
  onDeleted: () => void;
}) {
  const q = useQuery({ queryKey: contactKey(p.acc, p.id), queryFn: () => fetchContact(p.acc, p.id) });
  if (q.isPending) return <p className="empty muted">{t("Yükleniyor…")}</p>;
  if (q.isError || !q.data)
    return (
      <p className="empty" role="alert">
        {errorText(q.error)}
      </p>
    );
  const c = q.data;
  const name = displayName(c);
  const subtitle = [c.jobTitle, c.department, c.organization].filter(Boolean).join(" · ");
  const groupNames = p.groups.filter((g) => c.groups.includes(g.id));
  const source = sourceText(c.source);
  const hasDetails = c.emails.length + c.phones.length + c.addresses.length + c.urls.length > 0 || !!c.birthday || !!c.notes;
  return (
    <article className="contact-view" aria-label={name}>
      <div className="contact-actions">
        {c.emails.length > 0 && (
          <button type="button" className="primary" onClick={() => p.onWrite(c)}>
            {t("E-posta yaz")}
          </button>
        )}
        <button type="button" onClick={p.onEdit}>
          {t("Düzenle")}
        </button>
        <button type="button" onClick={(e) => p.onGroups(e.currentTarget, c)}>
          {t("Gruplar")}
        </button>
        <button type="button" className="danger" onClick={() => void confirmDelete(p.acc, [c]).then((ok) => ok && p.onDeleted())}>
          {t("Sil")}
        </button>
      </div>
      <header className="contact-header">
        <Avatar name={name} address={c.emails[0]?.value} size={64} />
        <div>
          <h2>{name}</h2>
          {subtitle && <div className="muted">{subtitle}</div>}
          {c.nickname && c.nickname !== name && (
            <div className="muted">
              {t("Takma ad:")} {c.nickname}
            </div>
          )}
          <div className="chips">
            {groupNames.map((g) => (
              <span key={g.id} className="chip">
                {g.name}
              </span>
            ))}
            {source && <span className="chip source">{source}</span>}
          </div>
        </div>
      </header>
      {!hasDetails && <p className="muted">{t("Bu kişi için başka bilgi yok.")}</p>}
      {c.emails.map((e, i) => (
        <Row key={`e${i}`} label={labelText(e.label, t("E-posta"))} copyText={e.value} what={t("E-posta")}>
          <button type="button" className="link-button" onClick={() => p.onWrite({ ...c, emails: [e] })}>
            {e.value}
          </button>
        </Row>
      ))}
      {c.phones.map((ph, i) => (
        <Row key={`p${i}`} label={labelText(ph.label, t("Telefon"))} copyText={ph.value} what={t("Telefon")}>
          {ph.value}
        </Row>
      ))}
      {c.addresses.map((a, i) => (
        <Row key={`a${i}`} label={labelText(a.label, t("Adres"))} copyText={addressLine(a)} what={t("Adres")}>
          {addressLine(a)}
        </Row>
      ))}
      {c.urls.map((u, i) => (
        <Row key={`u${i}`} label={labelText(u.label, t("Web"))}>
          {/^https?:\/\//i.test(u.value) ? (
            <a href={u.value} onClick={(e) => (e.preventDefault(), void openExternal(u.value).catch((err) => toast.error(String(err))))}>
              {u.value}
            </a>
          ) : (
            u.value
          )}
        </Row>
      ))}
      {c.birthday && <Row label={t("Doğum günü")}>{birthdayText(c.birthday)}</Row>}
      {c.organization && !subtitle.includes(c.organization) && <Row label={t("Kurum")}>{c.organization}</Row>}
      {c.notes && (
        <Row label={t("Not")}>
          <span className="contact-notes">{c.notes}</span>
        </Row>
      )}
    </article>
  );
}
