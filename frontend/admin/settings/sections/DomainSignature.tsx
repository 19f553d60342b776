// "Ortak imza": the shared company signature of the domain, for its
// administrator: the mode, the template made with the builder and its
// personal placeholders, and a preview with sample values.

import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { errorText, get, request } from "../../../core/api";
import { formatDate, formatTime } from "../../../core/datetime";
import { t } from "../../../core/i18n";
import { qk, queryClient } from "../../../core/query";
import { toast } from "../../../core/ui";
import { identitiesKey, identitiesQuery } from "../../../core/useIdentities";
import { signatureKit as kit } from "../../../compose";
import { Card, Choice } from "../controls";
import type { SectionProps } from "../sections";
import { BuilderEditor } from "./signature/BuilderEditor";
import "./identities.css";

type Mode = "off" | "default" | "enforce";
interface Answer {
  isAdmin?: boolean;
  available?: boolean;
  mode?: Mode;
  template?: unknown;
  domain?: string;
  personalCount?: number;
  updatedAt?: number | string | null;
  updatedBy?: string;
}

const HINTS: Record<Mode, string> = {
  off: "Şablon saklanır ama kimseye uygulanmaz.",
  default: "İmzası olmayan kişilerde bu şablon kullanılır; isteyen kendi imzasını kullanmaya devam eder.",
  enforce: "Herkesin imzası bu şablon olur; kişiler kendi imzalarını değiştiremez, yalnız kişisel bilgilerini girer.",
};

/** A template that does not exist yet: the `t3` design with the placeholders and the domain. */
export function newDomainTemplate(domain: string): kit.Builder {
  const b = kit.applyDesign(kit.newBuilder("{ad_soyad}"), "t3");
  b.title = "{unvan}";
  b.company = domain;
  b.details = [
    { kind: "phone", label: "Tel", value: "{telefon}" },
    { kind: "mobile", label: "Cep", value: "{cep}" },
    { kind: "email", label: "E-posta", value: "{eposta}" },
    { kind: "web", label: "Web", value: domain },
  ];
  return b;
}

const SAMPLE = { ad_soyad: "Ayşe Yılmaz", unvan: "Satış Müdürü", departman: "Satış", telefon: "+90 212 555 00 00", dahili: "123", cep: "+90 532 000 00 00" };

export const domainSignatureKey = (accId: string) => [...qk.account(accId), "domain-signature"] as const;

export default function DomainSignature({ accountId }: SectionProps) {
  const q = useQuery({ queryKey: domainSignatureKey(accountId), queryFn: () => get<Answer>(`/v1/accounts/${encodeURIComponent(accountId)}/domain-signature`), retry: false });
  const ids = useQuery(identitiesQuery(accountId));
  if (q.isPending) return <p className="settings-lead">{t("Yükleniyor…")}</p>;
  if (q.isError) return <p className="settings-lead" role="alert">{errorText(q.error)}</p>;
  const a = q.data ?? {};
  if (!a.isAdmin) return <p className="settings-lead">{t("Bu sayfa yalnız alan adı yöneticisi içindir.")}</p>;
  if (!a.available) return <p className="settings-lead">{t("Bu özellik şu an kullanılamıyor.")}</p>;
  return <Editor key={String(a.updatedAt ?? "")} accountId={accountId} answer={a} iconBase={ids.data?.iconBase ?? ""} />;
}

function Editor({ accountId, answer, iconBase }: { accountId: string; answer: Answer; iconBase: string }) {
  const domain = answer.domain ?? "";
  const start = () => ({ mode: (answer.mode ?? "off") as Mode, template: kit.isVersion2(answer.template) ? kit.readBuilder(answer.template) : newDomainTemplate(domain) });
  const [state, setState] = useState(start);
  const [changed, setChanged] = useState(false);
  const [busy, setBusy] = useState(false);
  const put = (p: Partial<typeof state>) => {
    setState({ ...state, ...p });
    setChanged(true);
  };
  const save = async () => {
    setBusy(true);
    try {
      await request("PUT", `/v1/accounts/${encodeURIComponent(accountId)}/domain-signature`, state);
      toast.ok(state.mode === "off" ? t("Ortak imza kaydedildi (kapalı)") : t("Ortak imza kaydedildi"));
      setChanged(false);
      void queryClient.invalidateQueries({ queryKey: domainSignatureKey(accountId) });
      void queryClient.invalidateQueries({ queryKey: identitiesKey(accountId) });
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const sample = kit.fillPlaceholders(state.template, { ...SAMPLE, eposta: `ayse.yilmaz@${domain}` });
  const updated = answer.updatedAt ? new Date(answer.updatedAt) : null;
  return (
    <div className="identities-section">
      <Card title={t("Uygulama")}>
        <Choice
          label={t("Ortak imza")}
          value={state.mode}
          onChange={(mode) => put({ mode })}
          options={[
            { value: "off", label: t("Kapalı") },
            { value: "default", label: t("İmzası olmayanlara") },
            { value: "enforce", label: t("Herkese zorunlu") },
          ]}
        />
        <p className="settings-row-hint">{t(HINTS[state.mode])}</p>
        {(answer.personalCount ?? 0) > 0 && <p className="settings-row-hint">{t("{n} kişi kişisel bilgilerini girdi.", { n: answer.personalCount ?? 0 })}</p>}
      </Card>
      <Card title={t("Kişisel alanlar")}>
        <div className="chips">
          {kit.PERSONAL_FIELDS.map((f) => (
            <button
              type="button"
              key={f.key}
              title={t(f.label)}
              onClick={() =>
                navigator.clipboard.writeText(`{${f.key}}`).then(
                  () => toast.ok(t("{x} kopyalandı", { x: `{${f.key}}` })),
                  () => toast.error(t("Kopyalanamadı")),
                )
              }
            >
              {`{${f.key}}`}
            </button>
          ))}
        </div>
      </Card>
      <BuilderEditor value={state.template} onChange={(template) => put({ template })} iconBase={iconBase} accountId={accountId} />
      <Card title={t("Örnek görünüm")}>
        <kit.SignatureFrame html={kit.builderHtml(sample, { iconBase })} label={t("Örnek görünüm")} height={220} />
      </Card>
      {updated && !Number.isNaN(updated.getTime()) && (
        <p className="settings-row-hint">
          {t("Son değişiklik:")} {formatDate(updated)} {formatTime(updated)}
          {answer.updatedBy ? ` · ${answer.updatedBy}` : ""}
        </p>
      )}
      <div className="dialog-buttons">
        <button
          type="button"
          disabled={!changed}
          onClick={() => {
            setState(start());
            setChanged(false);
          }}
        >
          {t("Vazgeç")}
        </button>
        <button type="button" className="primary" disabled={!changed || busy} onClick={() => void save()}>
          {t("Kaydet")}
        </button>
      </div>
    </div>
  );
}
