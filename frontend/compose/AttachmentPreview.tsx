// An own attachment shown over the panel: an image as it is, a PDF in a
// sandboxed frame, both from a blob URL made from the attachment's bytes.

import { useEffect, useMemo, useRef, useState } from "react";
import { t } from "../core/i18n";
import type { OwnAttachment } from "./request";

function toBlobUrl(a: OwnAttachment): string | null {
  try {
    const bin = atob(a.content.replace(/\s+/g, ""));
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    return URL.createObjectURL(new Blob([bytes], { type: a.contentType }));
  } catch {
    return null;
  }
}

export function AttachmentPreview({ att, onClose }: { att: OwnAttachment; onClose: () => void }) {
  const url = useMemo(() => toBlobUrl(att), [att]);
  const [broken, setBroken] = useState(!url);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => () => void (url && URL.revokeObjectURL(url)), [url]);
  useEffect(() => box.current?.focus(), []);
  const pdf = att.contentType.toLowerCase().startsWith("application/pdf");
  return (
    <div
      className="compose-preview"
      role="dialog"
      aria-modal="true"
      aria-label={att.filename}
      tabIndex={-1}
      ref={box}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          onClose();
        }
      }}
      onClick={(e) => e.target === e.currentTarget && onClose()}
    >
      <div className="compose-preview-box">
        <div className="compose-preview-head">
          <span className="compose-preview-name">{att.filename}</span>
          <button type="button" onClick={onClose} aria-label={t("Kapat")} title={t("Kapat")}>
            ×
          </button>
        </div>
        {broken || !url ? (
          <div className="compose-preview-error" role="alert">
            {t("Ek açılamadı")}
          </div>
        ) : pdf ? (
          <iframe className="compose-preview-pdf" title={att.filename} sandbox="" src={url} />
        ) : (
          <img className="compose-preview-img" src={url} alt={att.filename} onError={() => setBroken(true)} />
        )}
      </div>
    </div>
  );
}
