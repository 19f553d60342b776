// "Kimlikler ve imzalar": the company-signature card, the signature
// switches, the account's identities with the default one, and the editor.

import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { accountPath, errorText, get, request } from "../../../core/api";
import { t } from "../../../core/i18n";
import { pickIdentity, type Identity, type IdentityList } from "../../../core/identities";
import { qk, queryClient } from "../../../core/query";
import { useShell } from "../../../core/shell";
import { confirmDialog, toast } from "../../../core/ui";
import { identitiesKey, identitiesQuery } from "../../../core/useIdentities";
import { signatureKit as kit } from "../../../compose";
import { Card, Row, Switch } from "../controls";
import type { SectionProps } from "../sections";
import { IdentityEditor } from "./signature/IdentityEditor";
import "./identities.css";

/** The most identities: the web-mail configuration's `kimlik_en_fazla`, else 20. */
function useMaxIdentities(): number {
  const q = useQuery({ queryKey: qk.designDefault(), queryFn: () => get<{ genel?: Record<string, unknown> }>("/v1/webmail/config") });
  const n = (q.data as { genel?: { kimlik_en_fazla?: unknown } } | undefined)?.genel?.kimlik_en_fazla;
  return typeof n === "number" && Number.isInteger(n) && n > 0 ? n : 20;
}

function kindOf(i: Identity): string {
  if (i.domainSig) return "Şirket imzası";
  const m = kit.signatureMode(i.signature);
  return m === "builder" ? "Oluşturucu imzası" : m === "html" ? "Serbest imza" : "İmzasız";
}

export default function Signature({ accountId }: SectionProps) {
  const shell = useShell();
  const acc = shell.accounts.find((a) => a.id === accountId);
  const email = acc?.email ?? "";
  const q = useQuery(identitiesQuery(accountId));
  const max = useMaxIdentities();
  const [editing, setEditing] = useState<Identity | "new" | null>(null);
  const refresh = () => void queryClient.invalidateQueries({ queryKey: identitiesKey(accountId) });

  if (q.isPending) return <p className="settings-lead">{t("Yükleniyor…")}</p>;
  if (q.isError) return <p className="settings-lead" role="alert">{errorText(q.error)}</p>;
  const list = q.data;
  if (editing)
    return (
      <IdentityEditor
        accountId={accountId}
        email={email}
        displayName={acc?.displayName ?? ""}
        identity={editing === "new" ? null : editing}
        list={list}
        onDone={() => setEditing(null)}
      />
    );

  const setPref = async (key: "sigOnReply" | "sigAboveQuote" | "sigSeparator", v: boolean) => {
    const before = queryClient.getQueryData<IdentityList>(identitiesKey(accountId));
    if (before) queryClient.setQueryData(identitiesKey(accountId), { ...before, prefs: { ...before.prefs, [key]: v } });
    try {
      await request("PUT", `${accountPath(accountId)}/mail-prefs`, { [key]: v });
    } catch (e) {
      if (before) queryClient.setQueryData(identitiesKey(accountId), before);
      toast.error(errorText(e));
    }
    refresh();
  };
  const makeDefault = async (i: Identity) => {
    try {
      await request("POST", `${accountPath(accountId)}/identities/${encodeURIComponent(i.id)}/default`);
    } catch (e) {
      toast.error(errorText(e));
    }
    refresh();
  };
  const remove = async (i: Identity) => {
    if ((await confirmDialog({ title: t("Kimlik silinsin mi?"), text: i.name?.trim() || email, confirmLabel: t("Sil"), danger: true })) !== true) return;
    try {
      await request("DELETE", `${accountPath(accountId)}/identities/${encodeURIComponent(i.id)}`);
      toast.ok(t("Kimlik silindi"));
    } catch (e) {
      toast.error(errorText(e));
    }
    refresh();
  };

  const def = pickIdentity(list.identities);
  const preview = kit.identitySignatureHtml(def?.signature, { iconBase: list.iconBase, separator: false });
  return (
    <div className="identities-section">
      {list.domainSignature.mode !== "off" && <CompanyCard accountId={accountId} list={list} />}
      <Card title={t("İmza")}>
        <Row label={t("Yanıt ve iletmelerde de imza ekle")}>
          <Switch label={t("Yanıt ve iletmelerde de imza ekle")} checked={list.prefs.sigOnReply} onChange={(v) => void setPref("sigOnReply", v)} />
        </Row>
        <Row label={t("Yanıtta imza alıntının üstünde")} hint={t("Kapalıyken imza alıntılanan postanın altına eklenir")}>
          <Switch label={t("Yanıtta imza alıntının üstünde")} checked={list.prefs.sigAboveQuote} onChange={(v) => void setPref("sigAboveQuote", v)} />
        </Row>
        <Row label={t("İmzanın önüne \"-- \" ayırıcısı koy")} hint={t("Bazı posta programları ayırıcıdan sonrasını imza olarak tanır")}>
          <Switch label={t("İmzanın önüne \"-- \" ayırıcısı koy")} checked={list.prefs.sigSeparator} onChange={(v) => void setPref("sigSeparator", v)} />
        </Row>
      </Card>
      <Card title={t("Kimlikler")}>
        {list.identities.map((i) => {
          const facts = [
            i.organization?.trim(),
            t(kindOf(i)),
            i.replyTo?.length ? t("Yanıt: {list}", { list: i.replyTo.join(", ") }) : "",
            i.bcc?.length ? t("Gizli kopya: {list}", { list: i.bcc.join(", ") }) : "",
          ].filter(Boolean);
          return (
            <div className="identity-row" key={i.id} data-identity={i.id}>
              <div className="identity-row-text">
                <strong>{i.name?.trim() || t("(gönderen adı yok)")}</strong>
                {i.id === def?.id && <span className="pill">{t("Varsayılan")}</span>}
                {i.source === "roundcube" && <span className="pill">{t("Eski webmail'den")}</span>}
                <div className="settings-row-hint">{facts.join(" · ")}</div>
                {typeof i.note === "string" && i.note && <div className="identity-note">{i.note}</div>}
              </div>
              <div className="identity-row-actions">
                <button type="button" onClick={() => setEditing(i)}>
                  {t("Düzenle")}
                </button>
                {i.id !== def?.id && (
                  <button type="button" onClick={() => void makeDefault(i)}>
                    {t("Varsayılan yap")}
                  </button>
                )}
                {list.identities.length > 1 && (
                  <button type="button" className="danger" onClick={() => void remove(i)}>
                    {t("Sil")}
                  </button>
                )}
              </div>
            </div>
          );
        })}
        <Row label={t("Yeni kimlik")} hint={t("En çok {n} kimlik", { n: max })}>
          <button type="button" disabled={list.identities.length >= max} onClick={() => setEditing("new")}>
            {t("Yeni kimlik")}
          </button>
        </Row>
      </Card>
      {preview && (
        <Card title={t("Varsayılan imzanın görünümü")}>
          <kit.SignatureFrame html={preview} label={t("Varsayılan imzanın görünümü")} height={220} />
        </Card>
      )}
    </div>
  );
}

/** The user's personal values of the shared company signature. */
function CompanyCard({ accountId, list }: { accountId: string; list: IdentityList }) {
  const d = list.domainSignature;
  const fields = kit.PERSONAL_FIELDS.filter((f) => f.key !== "eposta" && d.fields.includes(f.key));
  const [values, setValues] = useState<Record<string, string>>(() => Object.fromEntries(fields.map((f) => [f.key, d.personal[f.key] ?? ""])));
  const [busy, setBusy] = useState(false);
  const save = async () => {
    setBusy(true);
    try {
      await request("PUT", `${accountPath(accountId)}/sig-personal`, values);
      toast.ok(t("Bilgileriniz kaydedildi; imzanız güncellendi"));
      void queryClient.invalidateQueries({ queryKey: identitiesKey(accountId) });
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Card title={t("Şirket imzası")}>
      <p className="settings-lead">
        {d.mode === "enforce"
          ? t("Alan adı yöneticiniz herkes için ortak bir imza belirledi: imzanız bu şablondan, aşağıdaki bilgilerinizle oluşturulur.")
          : t("Alan adı yöneticinizin ortak imzası, kendi imzası olmayan kimliklerinizde kullanılır.")}
      </p>
      {fields.length === 0 ? (
        <p className="settings-lead">{t("Bu şablonda kişisel alan yok; imzanız herkesle aynıdır.")}</p>
      ) : (
        <>
          <div className="builder-fields">
            {fields.map((f) => (
              <label className="field" key={f.key}>
                <span>{t(f.label)}</span>
                <input
                  maxLength={f.max}
                  value={values[f.key] ?? ""}
                  placeholder={f.key === "ad_soyad" ? t("Boşsa gönderen adınız kullanılır") : undefined}
                  onChange={(e) => setValues({ ...values, [f.key]: e.target.value })}
                />
              </label>
            ))}
          </div>
          <button type="button" className="primary" disabled={busy} onClick={() => void save()}>
            {t("Kaydet")}
          </button>
        </>
      )}
    </Card>
  );
}
