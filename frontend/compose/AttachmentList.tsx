// The attachment rows under the editor: own attachments (badge, name, size,
// preview, remove), a forward's original attachments, the attached original
// message and the size meter.

import { formatSize } from "../core/datetime";
import { t } from "../core/i18n";
import { badgeText, canPreview, meterText } from "./panelFrame";
import type { OwnAttachment } from "./request";

export interface SourceAttachment {
  index: number;
  filename?: string;
  size?: number;
  contentType?: string;
}

export interface AttachmentListProps {
  atts: OwnAttachment[];
  onRemove: (i: number) => void;
  onPreview: (i: number) => void;
  /** Forward mode: the source's attachments and the indices still kept. */
  srcAtts: SourceAttachment[];
  fwdKeep: number[];
  onFwdKeep: (keep: number[]) => void;
  original: { name: string; size: number } | null;
  onRemoveOriginal: () => void;
  draftAtts: "idle" | "loading" | "failed";
  draftCount: number;
  onRetryDraft: () => void;
  limitMb: number;
}

function Badge({ name }: { name: string }) {
  const b = badgeText(name);
  return <span className="att-badge">{b || "·"}</span>;
}

export function AttachmentList(p: AttachmentListProps) {
  const kept = p.srcAtts.filter((a) => p.fwdKeep.includes(a.index));
  const removed = p.srcAtts.length - kept.length;
  const bytes = p.atts.reduce((n, a) => n + (a.size || 0), 0) + kept.reduce((n, a) => n + (a.size ?? 0), 0) + (p.original?.size ?? 0);
  const meter = meterText(bytes, p.limitMb);
  const shown = p.atts.length > 0 || p.srcAtts.length > 0 || !!p.original || p.draftAtts !== "idle";
  if (!shown) return null;
  return (
    <div className="compose-attachments">
      <ul className="compose-atts" aria-label={t("Ekler")}>
        {p.draftAtts === "loading" && (
          <li className="att-draft">
            {t("Taslaktaki ekler yükleniyor…")} <small>{t("{n} ek", { n: p.draftCount })}</small>
          </li>
        )}
        {p.draftAtts === "failed" && (
          <li className="att-draft att-failed">
            {t("Taslaktaki ekler yüklenemedi")}
            <button type="button" onClick={p.onRetryDraft}>
              {t("Tekrar dene")}
            </button>
          </li>
        )}
        {p.atts.map((a, i) => (
          <li key={`${a.filename}-${i}`} className="att-own">
            <Badge name={a.filename} />
            <span className="att-name" title={a.filename}>
              {a.filename}
            </span>
            <small className="att-size">{formatSize(a.size)}</small>
            {canPreview(a.contentType, a.size) && (
              <button type="button" onClick={() => p.onPreview(i)} aria-label={t("Önizle: {name}", { name: a.filename })}>
                {t("Önizle")}
              </button>
            )}
            <button type="button" onClick={() => p.onRemove(i)} aria-label={t("Kaldır: {name}", { name: a.filename })}>
              {t("Kaldır")}
            </button>
          </li>
        ))}
        {kept.map((a) => (
          <li key={`src-${a.index}`} className="att-source">
            <Badge name={a.filename ?? ""} />
            <span className="att-name" title={a.filename}>
              {a.filename}
            </span>
            <small className="att-size">{t("{size} · orijinal ek", { size: formatSize(a.size ?? 0) })}</small>
            <button type="button" onClick={() => p.onFwdKeep(p.fwdKeep.filter((i) => i !== a.index))} aria-label={t("Bu eki iletme: {name}", { name: a.filename ?? "" })}>
              {t("Bu eki iletme")}
            </button>
          </li>
        ))}
        {p.original && (
          <li className="att-original">
            <Badge name={p.original.name} />
            <span className="att-name" title={p.original.name}>
              {p.original.name}
            </span>
            <small className="att-size">{t("{size} · iletilen posta", { size: formatSize(p.original.size) })}</small>
            <button type="button" onClick={p.onRemoveOriginal} aria-label={t("Kaldır: {name}", { name: p.original.name })}>
              {t("Kaldır")}
            </button>
          </li>
        )}
      </ul>
      <div className="att-foot">
        {p.srcAtts.length > 1 &&
          (removed === 0 ? (
            <button type="button" className="link" onClick={() => p.onFwdKeep([])}>
              {t("Orijinal ekleri iletme ({n})", { n: p.srcAtts.length })}
            </button>
          ) : (
            <button type="button" className="link" onClick={() => p.onFwdKeep(p.srcAtts.map((a) => a.index))}>
              {t("Orijinal ekleri geri ekle ({n})", { n: removed })}
            </button>
          ))}
        {p.srcAtts.length === 1 && removed === 1 && (
          <button type="button" className="link" onClick={() => p.onFwdKeep([p.srcAtts[0].index])}>
            {t("Orijinal eki geri ekle")}
          </button>
        )}
        {meter && (
          <span className="att-meter" role="status">
            {meter}
          </span>
        )}
      </div>
    </div>
  );
}
