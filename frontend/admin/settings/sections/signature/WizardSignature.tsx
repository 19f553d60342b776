// The first-run wizard's signature step: the builder prefilled from the
// account (or the default identity's builder data), keeping an existing
// free-form signature, or an imported one; saved on the default identity.

import { useEffect, useState, type MutableRefObject } from "react";
import { request } from "../../../../core/api";
import { t } from "../../../../core/i18n";
import { pickIdentity } from "../../../../core/identities";
import { queryClient } from "../../../../core/query";
import type { Account } from "../../../../core/shell";
import { toast } from "../../../../core/ui";
import { identitiesKey, useIdentities } from "../../../../core/useIdentities";
import { signatureKit as kit } from "../../../../compose";
import { Choice } from "../../controls";
import { BuilderEditor } from "./BuilderEditor";
import { ImportDialog } from "./ImportDialog";
import { startingBuilder } from "./IdentityEditor";
import "../identities.css";

export interface WizardSignatureProps {
  acc: Account;
  /** The sender name of the first step. */
  name: string;
  /** Set to the step's save; it resolves once the signature is stored (or kept). */
  saveRef: MutableRefObject<(() => Promise<void>) | null>;
  /** Whether the primary button keeps the existing signature ("Devam"). */
  onKeep: (keep: boolean) => void;
}

export function WizardSignature({ acc, name, saveRef, onKeep }: WizardSignatureProps) {
  const ids = useIdentities(acc.id);
  const identity = pickIdentity(ids.identities);
  const own = identity?.domainSig ? undefined : identity?.signature;
  const hasHtml = own?.mode === "html" && typeof own.html === "string" && !!own.html.trim();
  const [keep, setKeep] = useState(hasHtml);
  const [builder, setBuilder] = useState(() => startingBuilder(own, name || acc.displayName || "", acc.email));
  const [imported, setImported] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);
  useEffect(() => onKeep(keep && hasHtml), [keep, hasHtml, onKeep]);

  saveRef.current = async () => {
    if (keep && hasHtml) return;
    const signature = imported != null ? { mode: "html", html: imported, builder } : { mode: "builder", builder };
    const base = `/v1/accounts/${encodeURIComponent(acc.id)}/identities`;
    if (identity)
      await request("PUT", `${base}/${encodeURIComponent(identity.id)}`, {
        name: identity.name ?? name,
        organization: identity.organization ?? "",
        replyTo: identity.replyTo ?? [],
        bcc: identity.bcc ?? [],
        ...(ids.domainSignature.mode === "enforce" ? {} : { signature }),
      });
    else await request("POST", base, { name, organization: "", replyTo: [], bcc: [], signature });
    void queryClient.invalidateQueries({ queryKey: identitiesKey(acc.id) });
    toast.ok(t("İmza kaydedildi"));
  };

  return (
    <div className="wizard-signature">
      {hasHtml && (
        <Choice
          label={t("İmza")}
          value={keep ? "keep" : "new"}
          onChange={(v) => setKeep(v === "keep")}
          options={[
            { value: "keep", label: t("Mevcut imzam kalsın") },
            { value: "new", label: t("İmza oluşturucuyla yeni imza hazırla") },
          ]}
        />
      )}
      {keep && hasHtml ? (
        <kit.SignatureFrame html={own!.html as string} label={t("Mevcut imzam kalsın")} height={160} />
      ) : imported != null ? (
        <>
          <h3 className="settings-card-title">{t("İçe aktarılan imza")}</h3>
          <kit.SignatureFrame html={imported} label={t("İçe aktarılan imza")} height={160} />
          <button type="button" onClick={() => setImported(null)}>
            {t("İmza oluşturucuya dön")}
          </button>
        </>
      ) : (
        <>
          <p>{t("Postalarınızın altına eklenecek imzayı burada hazırlayın. Logo, sosyal medya, renkler ve alt not üstteki sekmelerde.")}</p>
          <BuilderEditor value={builder} onChange={setBuilder} iconBase={ids.iconBase} accountId={acc.id} onImport={() => setImporting(true)} />
        </>
      )}
      {importing && (
        <ImportDialog
          onClose={() => setImporting(false)}
          onUse={(html) => {
            setImported(html);
            setImporting(false);
          }}
        />
      )}
    </div>
  );
}

export default WizardSignature;
