// The attachment box of the reading pane: each attachment with its type badge,
// size and a warning for programs, a preview of pictures and PDFs in the page,
// saving one or all of them (as one archive) through the host's save dialog.
// A large message's attachments are fetched from the service only when asked.

import { useState, type ReactNode } from "react";
import { formatSize } from "../core/datetime";
import { fileNameOf, previewAttachment, revealFile, saveAttachment, saveMailFile } from "../core/files";
import { FilePreview, type PreviewFile } from "../core/FilePreview";
import { t } from "../core/i18n";
import { confirmDialog, toast } from "../core/ui";
import { badgeOf, canPreview, FIRST_ATTACHMENTS, isDangerous, zipFileName } from "./attachmentModel";
import type { PaneContext } from "./extensions";
import type { Attachment } from "./queries";

/** "Kaydedildi: {name}" with "Klasörde göster", after a save that was not cancelled. */
export function showSaved(path: string | null, fallbackName: string): void {
  if (typeof path !== "string" || !path) return;
  toast.ok(t("Kaydedildi: {name}", { name: fileNameOf(path) || fallbackName }), {
    action: { label: t("Klasörde göster"), run: () => void revealFile(path).catch(() => {}) },
  });
}

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/**
 * What other parts add to an attachment row (the file store's "save to
 * store" button, shown only when the account has a store connected).
 */
type RowExtra = (ctx: PaneContext, att: Attachment) => ReactNode;
const rowExtras: RowExtra[] = [];
export const attachmentRowExtras = {
  add(fn: RowExtra): () => void {
    rowExtras.push(fn);
    return () => void rowExtras.splice(rowExtras.indexOf(fn), 1);
  },
};

/** A program file is saved only after the user confirmed it. */
export async function dangerousSaveConfirmed(name: string): Promise<boolean> {
  if (!isDangerous(name)) return true;
  const ok = await confirmDialog({
    title: t("Bu dosya tehlikeli olabilir"),
    text: t('"{name}" çalıştırılabilir bir dosya. Gönderenden emin değilseniz kaydetmeyin ve açmayın.', { name }),
    confirmLabel: t("Yine de kaydet"),
    danger: true,
  });
  return ok === true;
}

export function Badge({ name }: { name: string }) {
  const b = badgeOf(name);
  return (
    <span className="att-badge" style={{ background: b.colour }} aria-hidden="true">
      {b.label}
    </span>
  );
}

export function Attachments({ ctx }: { ctx: PaneContext }) {
  const { account, folder, uid, detail } = ctx;
  const list = (detail.attachments ?? []).filter((a) => a && typeof a.index === "number");
  const [all, setAll] = useState(false);
  const [busy, setBusy] = useState<ReadonlySet<number>>(new Set());
  const [zipping, setZipping] = useState(false);
  const [preview, setPreview] = useState<PreviewFile | null>(null);
  if (list.length === 0) return null;

  const run = async (index: number, fn: () => Promise<void>) => {
    setBusy((s) => new Set(s).add(index));
    try {
      await fn();
    } catch (e) {
      toast.error(errText(e));
    } finally {
      setBusy((s) => {
        const n = new Set(s);
        n.delete(index);
        return n;
      });
    }
  };

  // The host proposes "ek" for a nameless file too.
  const nameOf = (a: Attachment) => a.filename || "ek";

  const open = (a: Attachment) =>
    run(a.index, async () => {
      const r = await previewAttachment(account, folder, uid, a.index);
      setPreview({ filename: nameOf(a), contentType: r.content_type, base64: r.base64 });
    });

  const save = async (a: Attachment) => {
    const name = nameOf(a);
    if (!(await dangerousSaveConfirmed(name))) return;
    await run(a.index, async () => showSaved(await saveAttachment(account, folder, uid, a.index, name), name));
  };

  const saveAll = async () => {
    const name = zipFileName(detail.subject);
    setZipping(true);
    try {
      showSaved(await saveMailFile(account, folder, uid, "zip", name), name);
    } catch (e) {
      toast.error(errText(e));
    } finally {
      setZipping(false);
    }
  };

  const total = list.reduce((n, a) => n + (a.size ?? 0), 0);
  const shown = all ? list : list.slice(0, FIRST_ATTACHMENTS);
  return (
    <section className="attachments" aria-label={t("Ekler")}>
      <div className="attachments-head">
        <span>{t("{n} ek · toplam {size}", { n: list.length, size: formatSize(total) })}</span>
        {list.length >= 2 && (
          <button type="button" disabled={zipping} onClick={() => void saveAll()}>
            {zipping ? t("Hazırlanıyor…") : t("Tümünü indir (.zip)")}
          </button>
        )}
      </div>
      {detail.large && (
        <p className="attachments-note">
          {t("Büyük posta ({size}): ekler indir ya da önizle'ye basınca sunucudan alınır, birkaç saniye sürebilir.", {
            size: formatSize(typeof detail.size === "number" ? detail.size : total),
          })}
        </p>
      )}
      <ul className="attachment-list">
        {shown.map((a) => {
          const name = nameOf(a);
          const off = busy.has(a.index);
          return (
            <li key={a.index} className="attachment" data-index={a.index} aria-label={name}>
              <Badge name={name} />
              <span className="att-name" title={name}>
                {name}
              </span>
              <small className="att-size">{formatSize(a.size ?? 0)}</small>
              {isDangerous(name) && <span className="pill pill-bad">{t("tehlikeli tür")}</span>}
              <span className="att-actions">
                {canPreview(a) && (
                  <button type="button" disabled={off} onClick={() => void open(a)}>
                    {t("Önizle")}
                  </button>
                )}
                <button type="button" disabled={off} onClick={() => void save(a)}>
                  {t("Farklı kaydet")}
                </button>
                {rowExtras.map((fn, i) => (
                  <span key={i}>{fn(ctx, a)}</span>
                ))}
              </span>
            </li>
          );
        })}
      </ul>
      {list.length > FIRST_ATTACHMENTS && (
        <button type="button" className="link-button" onClick={() => setAll((x) => !x)}>
          {all ? t("Daha az göster") : t("+{n} ek daha", { n: list.length - FIRST_ATTACHMENTS })}
        </button>
      )}
      {preview && <FilePreview file={preview} onClose={() => setPreview(null)} />}
    </section>
  );
}
