// An own attachment shown over the panel: an image as it is, a PDF in a frame
// by the web view's own PDF viewer, both from a blob URL made from the
// attachment's bytes. The frame is not sandboxed: the viewer is a script of
// the web view's and does not run in one. Its blob is typed application/pdf
// whatever the attachment says, so the bytes are never taken for a page.

import { useEffect, useMemo, useRef, useState } from "react";
import { t } from "../core/i18n";
import type { OwnAttachment } from "./request";

function toBlobUrl(a: OwnAttachment, type: string): string | null {
  try {
    const bin = atob(a.content.replace(/\s+/g, ""));
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    return URL.createObjectURL(new Blob([bytes], { type }));
  } catch {
    return null;
  }
}

export function AttachmentPreview({ att, onClose }: { att: OwnAttachment; onClose: () => void }) {
  const pdf = att.contentType.toLowerCase().startsWith("application/pdf");
  const url = useMemo(() => toBlobUrl(att, pdf ? "application/pdf" : att.contentType), [att, pdf]);
  const [broken, setBroken] = useState(!url);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => () => void (url && URL.revokeObjectURL(url)), [url]);
  useEffect(() => box.current?.focus(), []);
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
          <iframe className="compose-preview-pdf" title={att.filename} src={url} />
        ) : (
          <img className="compose-preview-img" src={url} alt={att.filename} onError={() => setBroken(true)} />
        )}
      </div>
    </div>
  );
}
