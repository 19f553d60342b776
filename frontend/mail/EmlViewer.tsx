// The EML viewer: a mail file from the computer (given to the program or
// dropped on the mail screen) shown in a dialog over the mail screen. The file
// did not come from the service: its body goes through the rich sanitiser
// with remote images held back until the user asks, into the isolated body
// frame, and nothing is asked of the service on its behalf.

import { useEffect, useMemo, useState } from "react";
import { loadCompose } from "../core/areas";
import { formatDate, formatSize, formatTime } from "../core/datetime";
import { base64ToBytes } from "../core/fileTypes";
import { openExternal, saveBytes } from "../core/files";
import { t, useLanguage } from "../core/i18n";
import { parseMailto } from "../core/mailto";
import { composeOpener, type EmlFile } from "../core/openers";
import { sanitizeRich } from "../core/safeHtml";
import { confirmDialog, toast } from "../core/ui";
import { Badge, dangerousSaveConfirmed, showSaved } from "./Attachments";
import { BodyFrame } from "./BodyFrame";
import { addressLine, forwardInit, parseEml, replyInit, type EmlAttachment, type ParsedEml } from "./emlModel";

type State = { kind: "parsing" } | { kind: "failed" } | { kind: "ready"; mail: ParsedEml };

function dateText(value: string): string {
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? value : `${formatDate(d)} ${formatTime(d)}`;
}

async function openLink(href: string, account: string | undefined): Promise<void> {
  if (/^mailto:/i.test(href)) {
    const m = parseMailto(href);
    if (m) composeOpener.open({ account, to: m.to, cc: m.cc, bcc: m.bcc, subject: m.subject, text: m.body });
    return;
  }
  if (!/^https?:/i.test(href)) return;
  let host = href;
  try {
    host = new URL(href).host || href;
  } catch {
    /* the whole link is shown */
  }
  const ok = await confirmDialog({
    title: t("Bağlantı açılsın mı?"),
    text: t("Bu bağlantı dosyadan açılan bir postada: {host}", { host }),
    confirmLabel: t("Aç"),
  });
  if (ok === true) await openExternal(href).catch(() => {});
}

async function saveAttachment(a: EmlAttachment): Promise<void> {
  if (!(await dangerousSaveConfirmed(a.name))) return;
  try {
    showSaved(await saveBytes(a.name, a.bytes), a.name);
  } catch (e) {
    toast.error(e instanceof Error ? e.message : String(e));
  }
}

export function EmlViewer({ file, account, onClose }: { file: EmlFile; account: string | undefined; onClose: () => void }) {
  useLanguage();
  const [state, setState] = useState<State>({ kind: "parsing" });
  const [images, setImages] = useState(false);

  useEffect(() => {
    let live = true;
    setState({ kind: "parsing" });
    setImages(false);
    (async () => parseEml(base64ToBytes(file.base64)))().then(
      (mail) => live && setState({ kind: "ready", mail }),
      () => live && setState({ kind: "failed" }),
    );
    return () => {
      live = false;
    };
  }, [file]);

  const mail = state.kind === "ready" ? state.mail : null;
  const html = useMemo(() => (mail ? sanitizeRich(mail.html, { remoteImages: images, serviceOrigin: null }) : ""), [mail, images]);

  // The subject rules come with the compose area, which the mail screen loads anyway.
  const reply = async () => {
    if (!mail) return;
    const { replySubject } = await loadCompose();
    composeOpener.open(replyInit(mail, account, replySubject));
    onClose();
  };
  const forward = async () => {
    if (!mail) return;
    const { forwardSubject } = await loadCompose();
    composeOpener.open(forwardInit(mail, file, account, forwardSubject));
    onClose();
  };

  const title = mail?.subject || file.name;
  return (
    <div className="overlay" onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), onClose())}>
      <div className="dialog eml-viewer" role="dialog" aria-modal="true" aria-label={t("E-posta dosyası")}>
        <header className="eml-head">
          <span className="eml-icon" aria-hidden="true">
            ✉
          </span>
          <h2 title={file.name}>{title}</h2>
          <button type="button" className="icon-button" aria-label={t("Kapat")} title={t("Kapat")} onClick={onClose} autoFocus>
            ×
          </button>
        </header>
        <p className="eml-warning" role="note">
          {t("Bu posta bilgisayarınızdaki bir dosyadan açıldı ({name}). Gönderen bilgisi doğrulanamaz.", { name: file.name })}
        </p>
        {state.kind === "parsing" && <p className="eml-status">{t("Açılıyor…")}</p>}
        {state.kind === "failed" && (
          <p className="eml-status eml-error" role="alert">
            {t("Bu dosya okunamadı; geçerli bir e-posta dosyası değil.")}
          </p>
        )}
        {mail && (
          <>
            <dl className="eml-fields">
              {mail.from && (
                <>
                  <dt>{t("Kimden")}</dt>
                  <dd>{addressLine(mail.from)}</dd>
                </>
              )}
              {mail.to.length > 0 && (
                <>
                  <dt>{t("Kime")}</dt>
                  <dd>{mail.to.map(addressLine).join(", ")}</dd>
                </>
              )}
              {mail.cc.length > 0 && (
                <>
                  <dt>{t("Bilgi")}</dt>
                  <dd>{mail.cc.map(addressLine).join(", ")}</dd>
                </>
              )}
              {mail.date && (
                <>
                  <dt>{t("Tarih")}</dt>
                  <dd>{dateText(mail.date)}</dd>
                </>
              )}
            </dl>
            <div className="eml-actions">
              <button type="button" disabled={!mail.from?.address} onClick={() => void reply()}>
                {t("Yanıtla")}
              </button>
              <button type="button" onClick={() => void forward()}>
                {t("Ek olarak ilet")}
              </button>
              {mail.hasRemote && !images && (
                <button type="button" onClick={() => setImages(true)}>
                  {t("Resimleri göster")}
                </button>
              )}
            </div>
            <div className="eml-body">
              <BodyFrame html={html} remote={images} textSize="normal" onLink={(href) => void openLink(href, account)} onHover={() => {}} />
            </div>
            {mail.attachments.length > 0 && (
              <ul className="attachment-list eml-attachments" aria-label={t("Ekler")}>
                {mail.attachments.map((a, i) => (
                  <li key={i} className="attachment" aria-label={a.name}>
                    <Badge name={a.name} />
                    <span className="att-name" title={a.name}>
                      {a.name}
                    </span>
                    <small className="att-size">{formatSize(a.bytes.length)}</small>
                    <span className="att-actions">
                      <button type="button" onClick={() => void saveAttachment(a)}>
                        {t("Kaydet")}
                      </button>
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </>
        )}
      </div>
    </div>
  );
}
