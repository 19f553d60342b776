// "Yeni kimlik" / "Kimliği düzenle": the sender name, organisation, Reply-To
// and automatic Bcc addresses, and the signature (none, the builder or free
// form; only the company signature when the domain enforces one).

import { useState } from "react";
import { errorText, request } from "../../../../core/api";
import { t } from "../../../../core/i18n";
import type { Identity, IdentityList } from "../../../../core/identities";
import { qk, queryClient } from "../../../../core/query";
import { toast } from "../../../../core/ui";
import { identitiesKey } from "../../../../core/useIdentities";
import { signatureKit as kit } from "../../../../compose";
import { Choice } from "../../controls";
import { BuilderEditor } from "./BuilderEditor";
import { FreeFormEditor } from "./FreeFormEditor";
import { ImportDialog } from "./ImportDialog";

type Mode = "none" | "builder" | "html";

/** Addresses typed into one field: split on commas, semicolons and white space. */
export const splitAddresses = (s: string) => s.split(/[\s,;]+/).filter(Boolean);

/** The builder a signature opens with: its own, an older one converted, or a new one in the `t3` design. */
export function startingBuilder(sig: Identity["signature"], name: string, email: string): kit.Builder {
  const b = sig?.builder;
  if (kit.isVersion2(b)) return kit.readBuilder(b);
  if (b && typeof b === "object" && sig?.mode === "builder") return kit.legacyToBuilder(b as kit.LegacySignature);
  return kit.applyDesign(kit.newBuilder(name, email), "t3");
}

export function IdentityEditor({
  accountId,
  email,
  displayName,
  identity,
  list,
  onDone,
}: {
  accountId: string;
  email: string;
  displayName: string;
  identity: Identity | null;
  list: IdentityList;
  onDone: () => void;
}) {
  const domain = list.domainSignature.mode;
  const enforced = domain === "enforce";
  const [name, setName] = useState(identity ? (identity.name ?? "") : displayName);
  const [org, setOrg] = useState(identity?.organization ?? "");
  const [replyTo, setReplyTo] = useState((identity?.replyTo ?? []).join(", "));
  const [bcc, setBcc] = useState((identity?.bcc ?? []).join(", "));
  const own = identity?.domainSig ? undefined : identity?.signature;
  const [mode, setMode] = useState<Mode>(kit.signatureMode(own));
  const [builder, setBuilder] = useState<kit.Builder>(() => startingBuilder(own, name || displayName, email));
  const [html, setHtml] = useState(own?.mode === "html" && typeof own.html === "string" ? own.html : "");
  const [importing, setImporting] = useState(false);
  const [busy, setBusy] = useState(false);
  const keptOld = identity?.source === "roundcube" && own?.mode === "html" && !!own.builder;

  const switchMode = (m: Mode) => {
    if (m === "html" && mode === "builder" && !html.trim()) setHtml(kit.builderHtml(builder, { iconBase: list.iconBase }));
    setMode(m);
  };

  const save = async () => {
    const body: Record<string, unknown> = { name: name.trim(), organization: org.trim(), replyTo: splitAddresses(replyTo), bcc: splitAddresses(bcc) };
    if (!enforced) body.signature = mode === "html" ? { mode: "html", html, builder } : mode === "builder" ? { mode: "builder", builder } : { mode: "none" };
    setBusy(true);
    try {
      if (identity) await request("PUT", `/v1/accounts/${encodeURIComponent(accountId)}/identities/${encodeURIComponent(identity.id)}`, body);
      else await request("POST", `/v1/accounts/${encodeURIComponent(accountId)}/identities`, body);
      toast.ok(identity ? t("Kimlik kaydedildi") : t("Kimlik eklendi"));
      void queryClient.invalidateQueries({ queryKey: identitiesKey(accountId) });
      void queryClient.invalidateQueries({ queryKey: qk.accounts() });
      onDone();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="identities-section identity-form" data-editor={identity?.id ?? "new"}>
      <h3 className="settings-subtitle">{identity ? t("Kimliği düzenle") : t("Yeni kimlik")}</h3>
      <p className="settings-lead">{t("Gönderen adresi: {email}", { email })}</p>
      <div className="builder-fields">
        <label className="field">
          <span>{t("Gönderen adı")}</span>
          <input maxLength={100} value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <label className="field">
          <span>{t("Kuruluş")}</span>
          <input maxLength={200} value={org} onChange={(e) => setOrg(e.target.value)} />
        </label>
        <label className="field">
          <span>{t("Yanıt adresi (isteğe bağlı)")}</span>
          <input value={replyTo} onChange={(e) => setReplyTo(e.target.value)} />
        </label>
        <label className="field">
          <span>{t("Her postaya gizli kopya (isteğe bağlı)")}</span>
          <input value={bcc} onChange={(e) => setBcc(e.target.value)} />
        </label>
      </div>
      <h3 className="settings-card-title">{t("İmza türü")}</h3>
      {enforced ? (
        <p className="settings-lead">{t("Şirket imzası")}</p>
      ) : (
        <>
          <Choice
            label={t("İmza türü")}
            value={mode}
            onChange={switchMode}
            options={[
              { value: "none", label: domain === "default" ? t("Şirket imzası") : t("İmza yok") },
              { value: "builder", label: t("İmza oluşturucu") },
              { value: "html", label: t("Serbest") },
            ]}
          />
          {keptOld && (
            <p className="identity-note">{t("Bu imza eski webmail'deki görünümüyle olduğu gibi korundu. Oluşturucuya geçerseniz kaydedene kadar eski imza kullanılmaya devam eder.")}</p>
          )}
          {mode === "builder" && <BuilderEditor value={builder} onChange={setBuilder} iconBase={list.iconBase} accountId={accountId} onImport={() => setImporting(true)} />}
          {mode === "html" && <FreeFormEditor value={html} onChange={setHtml} accountId={accountId} onImport={() => setImporting(true)} />}
        </>
      )}
      <div className="dialog-buttons">
        <button type="button" onClick={onDone}>
          {t("Vazgeç")}
        </button>
        <button type="button" className="primary" disabled={busy} onClick={() => void save()}>
          {t("Kaydet")}
        </button>
      </div>
      {importing && (
        <ImportDialog
          onClose={() => setImporting(false)}
          onUse={(h) => {
            setHtml(h);
            setMode("html");
            setImporting(false);
          }}
        />
      )}
    </div>
  );
}
