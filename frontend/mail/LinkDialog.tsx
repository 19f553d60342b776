// The dialogs of a link clicked in a message body: confirming a web address
// (with the service's check against malicious-link lists) and the warning when
// an IBAN or telephone link carries another value than the text it shows.

import { useEffect, useRef, useState } from "react";
import { request } from "../core/api";
import { t } from "../core/i18n";
import { accPath } from "./queries";

export type LinkState = "checking" | "ok" | "bad" | "unknown";

/** The service's verdict on an address within 4 s; a failure or time-out is no verdict. */
export async function checkLink(account: string, url: string): Promise<{ state: LinkState; category: string | null }> {
  try {
    const r = await request<{ listed?: unknown; category?: unknown }>("POST", `${accPath(account)}/link-check`, { url }, { timeoutMs: 4000 });
    if (r?.listed === true) return { state: "bad", category: typeof r.category === "string" && r.category ? r.category : null };
    return { state: "ok", category: null };
  } catch {
    return { state: "unknown", category: null };
  }
}

export type OpenChoice = "open" | "copy" | "cancel";

export function WebLinkDialog({ url, check, close }: { url: URL; check: Promise<{ state: LinkState; category: string | null }> | null; close: (c: OpenChoice) => void }) {
  const [verdict, setVerdict] = useState<{ state: LinkState; category: string | null }>({ state: check ? "checking" : "unknown", category: null });
  useEffect(() => {
    let live = true;
    void check?.then((v) => live && setVerdict(v));
    return () => {
      live = false;
    };
  }, [check]);
  const safeRef = useRef<HTMLButtonElement>(null);
  const openRef = useRef<HTMLButtonElement>(null);
  const bad = verdict.state === "bad";
  useEffect(() => (bad ? safeRef : openRef).current?.focus(), [bad, verdict.state]);

  if (bad)
    return (
      <div className="dialog link-warning" role="alertdialog" aria-modal="true" aria-label={t("Bu bağlantı tehlikeli olabilir")} data-link="bad">
        <h2>{t("Bu bağlantı tehlikeli olabilir")}</h2>
        <p>
          {t("Bu adres zararlı bağlantı listelerinde kayıtlı (USOM ulusal zararlı bağlantı listesi ve URLhaus){cat}.", {
            cat: verdict.category ? ` (${verdict.category})` : "",
          })}{" "}
          {t("Açmamanızı öneririz.")}
        </p>
        <p>
          <strong>{url.host}</strong>
        </p>
        <p className="link-full">{url.href}</p>
        <div className="dialog-buttons">
          <button type="button" className="danger" onClick={() => close("open")}>
            {t("Yine de aç")}
          </button>
          <button ref={safeRef} type="button" className="primary" onClick={() => close("cancel")}>
            {t("Güvende kal")}
          </button>
        </div>
      </div>
    );
  const checking = verdict.state === "checking";
  return (
    <div className="dialog link-confirm" role="alertdialog" aria-modal="true" aria-label={t("Bağlantı açılsın mı?")} data-link={verdict.state}>
      <h2>{t("Bağlantı açılsın mı?")}</h2>
      <p>{checking ? t("Varsayılan tarayıcınızda şu adres açılacak (kontrol ediliyor…):") : t("Varsayılan tarayıcınızda şu adres açılacak:")}</p>
      <p>
        <strong>{url.host}</strong>
      </p>
      <p className="link-full">{url.href}</p>
      <div className="dialog-buttons">
        <button type="button" onClick={() => close("copy")}>
          {t("Kopyala")}
        </button>
        <button type="button" onClick={() => close("cancel")}>
          {t("Vazgeç")}
        </button>
        <button ref={openRef} type="button" className="primary" disabled={checking} onClick={() => close("open")}>
          {t("Aç")}
        </button>
      </div>
    </div>
  );
}

export function MismatchDialog({ kind, shown, real, close }: { kind: "iban" | "tel"; shown: string; real: string; close: (copy: boolean) => void }) {
  const closeRef = useRef<HTMLButtonElement>(null);
  useEffect(() => closeRef.current?.focus(), []);
  const iban = kind === "iban";
  const title = iban ? t("Görünen IBAN ile bağlantıdaki farklı") : t("Görünen numara ile bağlantıdaki farklı");
  return (
    <div className="dialog link-warning tone-bad" role="alertdialog" aria-modal="true" aria-label={title} data-link="mismatch">
      <div className="pill pill-bad">{iban ? t("IBAN uyarısı") : t("Telefon numarası uyarısı")}</div>
      <h2>{title}</h2>
      <p>
        {iban
          ? t("Postada gördüğünüz IBAN ile bağlantının kopyalayacağı IBAN aynı değil. Bu, ödemenizi başka bir hesaba yönlendirmeye çalışan bir dolandırıcılık olabilir.")
          : t("Postada gördüğünüz numara ile bağlantının kopyalayacağı numara aynı değil. Bu, sizi başka bir numarayı aramaya yönlendiren bir dolandırıcılık olabilir.")}
      </p>
      <dl className="source-summary">
        <dt>{t("Postada görünen:")}</dt>
        <dd>{shown}</dd>
        <dt>{t("Bağlantının içindeki:")}</dt>
        <dd>
          <code>{real}</code>
        </dd>
      </dl>
      <div className="dialog-buttons">
        <button type="button" className="danger" onClick={() => close(true)}>
          {t("Yine de bağlantıdakini kopyala")}
        </button>
        <button ref={closeRef} type="button" className="primary" onClick={() => close(false)}>
          {t("Kapat")}
        </button>
      </div>
    </div>
  );
}
