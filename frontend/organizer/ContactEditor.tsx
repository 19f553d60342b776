// The contact editor ("Yeni kişi" / "Kişiyi düzenle"): every field within its limit, the
// repeatable rows with their labels, up to five addresses, the birthday with or without its
// year, and the groups. Saving drops empty rows; a bad e-mail address is named above the form.

import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { errorText } from "../core/api";
import { t } from "../core/i18n";
import { toast } from "../core/ui";
import { contactKey, fetchContact, saveContact } from "./addressBook";
import {
  EMPTY_ADDRESS,
  LABEL_CHOICES,
  LIMITS,
  birthdayParts,
  birthdayValue,
  bodyOf,
  formOf,
  labelText,
  type ContactForm,
  type Group,
  type Labeled,
  type ListKind,
} from "./contactModel";

function LabelPick({ kind, value, onChange }: { kind: ListKind; value: string; onChange: (v: string) => void }) {
  const known = LABEL_CHOICES[kind];
  const custom = !known.includes(value);
  return (
    <span className="label-pick">
      <select
        aria-label={t("Etiket")}
        value={custom ? "*" : value}
        onChange={(e) => onChange(e.target.value === "*" ? (custom ? value : t("Özel")) : e.target.value)}
      >
        {known.map((l) => (
          <option key={l} value={l}>
            {l ? labelText(l, "") : "—"}
          </option>
        ))}
        <option value="*">{t("Özel…")}</option>
      </select>
      {custom && <input aria-label={t("Özel etiket")} maxLength={LIMITS.label} value={value} onChange={(e) => onChange(e.target.value)} />}
    </span>
  );
}

function Rows(p: { kind: "emails" | "phones" | "urls"; title: string; max: number; chars: number; rows: Labeled[]; set: (rows: Labeled[]) => void; type: string }) {
  const put = (i: number, patch: Partial<Labeled>) => p.set(p.rows.map((r, k) => (k === i ? { ...r, ...patch } : r)));
  return (
    <fieldset className="editor-rows">
      <legend>{p.title}</legend>
      {p.rows.map((r, i) => (
        <div key={i} className="editor-row">
          <LabelPick kind={p.kind} value={r.label} onChange={(label) => put(i, { label })} />
          <input type={p.type} aria-label={p.title} maxLength={p.chars} value={r.value} onChange={(e) => put(i, { value: e.target.value })} />
          <button type="button" className="link-button" aria-label={t("Kaldır")} onClick={() => p.set(p.rows.filter((_, k) => k !== i))}>
            ×
          </button>
        </div>
      ))}
      {p.rows.length < p.max && (
        <button type="button" className="link-button" onClick={() => p.set([...p.rows, { label: "", value: "" }])}>
          {t("{title} ekle", { title: p.title })}
        </button>
      )}
    </fieldset>
  );
}

function Text(p: { label: string; value: string; max: number; onChange: (v: string) => void; hint?: string }) {
  return (
    <label className="editor-field">
      <span>{p.label}</span>
      <input maxLength={p.max} value={p.value} placeholder={p.hint} onChange={(e) => p.onChange(e.target.value)} />
    </label>
  );
}

export function ContactEditor(p: { acc: string; id: string | null; group: string | null; groups: Group[]; onDone: (id: string | null) => void }) {
  const existing = useQuery({ queryKey: contactKey(p.acc, p.id ?? ""), queryFn: () => fetchContact(p.acc, p.id!), enabled: !!p.id });
  if (p.id && existing.isPending) return <p className="empty muted">{t("Yükleniyor…")}</p>;
  if (p.id && !existing.data)
    return (
      <p className="empty" role="alert">
        {errorText(existing.error)}
      </p>
    );
  return <EditorForm {...p} initial={formOf(existing.data ?? null, p.group)} />;
}

function EditorForm(p: { acc: string; id: string | null; groups: Group[]; initial: ContactForm; onDone: (id: string | null) => void }) {
  const [f, setF] = useState<ContactForm>(p.initial);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const set = <K extends keyof ContactForm>(k: K, v: ContactForm[K]) => setF((old) => ({ ...old, [k]: v }));
  const bday = birthdayParts(f.birthday);

  const save = async () => {
    const out = bodyOf(f);
    if ("badEmail" in out) return setError(t("Geçersiz e-posta adresi: {v}", { v: out.badEmail }));
    setBusy(true);
    setError("");
    try {
      const saved = await saveContact(p.acc, p.id, out.body);
      toast.ok(p.id ? t("Kişi kaydedildi") : t("Kişi eklendi"));
      p.onDone(saved?.id ?? p.id);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const putAddress = (i: number, patch: Partial<ContactForm["addresses"][number]>) =>
    set("addresses", f.addresses.map((a, k) => (k === i ? { ...a, ...patch } : a)));

  return (
    <form
      className="contact-editor"
      aria-label={p.id ? t("Kişiyi düzenle") : t("Yeni kişi")}
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <h2>{p.id ? t("Kişiyi düzenle") : t("Yeni kişi")}</h2>
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
      <div className="editor-grid">
        <Text label={t("Ad")} value={f.firstName} max={LIMITS.name} onChange={(v) => set("firstName", v)} />
        <Text label={t("Soyad")} value={f.lastName} max={LIMITS.name} onChange={(v) => set("lastName", v)} />
        <Text label={t("Görünen ad")} hint={t("Boşsa ad ve soyad gösterilir")} value={f.displayName} max={LIMITS.name} onChange={(v) => set("displayName", v)} />
        <Text label={t("Takma ad")} value={f.nickname} max={LIMITS.name} onChange={(v) => set("nickname", v)} />
        <Text label={t("Kurum")} value={f.organization} max={LIMITS.org} onChange={(v) => set("organization", v)} />
        <Text label={t("Bölüm")} value={f.department} max={LIMITS.org} onChange={(v) => set("department", v)} />
        <Text label={t("Unvan")} value={f.jobTitle} max={LIMITS.org} onChange={(v) => set("jobTitle", v)} />
        <label className="editor-field">
          <span>{t("Doğum günü")}</span>
          <span className="birthday">
            <input type="date" aria-label={t("Doğum günü")} value={bday.date} onChange={(e) => set("birthday", birthdayValue(e.target.value, bday.noYear))} />
            <label className="inline">
              <input type="checkbox" checked={bday.noYear} onChange={(e) => set("birthday", birthdayValue(bday.date, e.target.checked))} />
              {t("Yılsız")}
            </label>
          </span>
        </label>
      </div>
      <Rows kind="emails" title={t("E-posta")} type="email" max={LIMITS.emails} chars={LIMITS.email} rows={f.emails} set={(r) => set("emails", r)} />
      <Rows kind="phones" title={t("Telefon")} type="tel" max={LIMITS.phones} chars={LIMITS.phone} rows={f.phones} set={(r) => set("phones", r)} />
      <Rows kind="urls" title={t("Web adresi")} type="text" max={LIMITS.urls} chars={LIMITS.url} rows={f.urls} set={(r) => set("urls", r)} />
      <fieldset className="editor-rows">
        <legend>{t("Adres")}</legend>
        {f.addresses.map((a, i) => (
          <div key={i} className="editor-address">
            <LabelPick kind="addresses" value={a.label} onChange={(label) => putAddress(i, { label })} />
            <input aria-label={t("Sokak")} placeholder={t("Sokak")} maxLength={LIMITS.street} value={a.street} onChange={(e) => putAddress(i, { street: e.target.value })} />
            <input aria-label={t("İlçe / bölge")} placeholder={t("İlçe / bölge")} maxLength={LIMITS.street} value={a.region} onChange={(e) => putAddress(i, { region: e.target.value })} />
            <input aria-label={t("Şehir")} placeholder={t("Şehir")} maxLength={LIMITS.street} value={a.city} onChange={(e) => putAddress(i, { city: e.target.value })} />
            <input aria-label={t("Posta kodu")} placeholder={t("Posta kodu")} maxLength={LIMITS.postcode} value={a.postcode} onChange={(e) => putAddress(i, { postcode: e.target.value })} />
            <input aria-label={t("Ülke")} placeholder={t("Ülke")} maxLength={LIMITS.street} value={a.country} onChange={(e) => putAddress(i, { country: e.target.value })} />
            <button type="button" className="link-button" aria-label={t("Kaldır")} onClick={() => set("addresses", f.addresses.filter((_, k) => k !== i))}>
              ×
            </button>
          </div>
        ))}
        {f.addresses.length < LIMITS.addresses && (
          <button type="button" className="link-button" onClick={() => set("addresses", [...f.addresses, { ...EMPTY_ADDRESS }])}>
            {t("Adres ekle")}
          </button>
        )}
      </fieldset>
      <label className="editor-field wide">
        <span>{t("Not")}</span>
        <textarea maxLength={LIMITS.notes} value={f.notes} onChange={(e) => set("notes", e.target.value)} />
      </label>
      {p.groups.length > 0 && (
        <div className="chips" role="group" aria-label={t("Gruplar")}>
          {p.groups.map((g) => {
            const on = f.groups.includes(g.id);
            return (
              <button key={g.id} type="button" aria-pressed={on} className={on ? "chip active" : "chip"} onClick={() => set("groups", on ? f.groups.filter((x) => x !== g.id) : [...f.groups, g.id])}>
                {g.name}
              </button>
            );
          })}
        </div>
      )}
      <div className="dialog-buttons">
        <button type="button" onClick={() => p.onDone(null)}>
          {t("Vazgeç")}
        </button>
        <button type="submit" className="primary" disabled={busy}>
          {t("Kaydet")}
        </button>
      </div>
    </form>
  );
}
