// A file shown over the page: an image as it is, a PDF in a frame by the web
// view's own PDF viewer, both from a blob URL made from the file's bytes and
// released on close. The blob is typed by `previewType` (an image type, a PDF,
// or plain bytes), so the bytes are never taken for a page; the frame is not
// sandboxed because the web view's PDF viewer does not run in one, which is
// safe only because of that typing.

import { useEffect, useMemo, useRef, useState } from "react";
import { base64ToBytes, previewType } from "./fileTypes";
import { t } from "./i18n";

function blobUrl(base64: string, type: string): string | null {
  try {
    return URL.createObjectURL(new Blob([base64ToBytes(base64) as BlobPart], { type }));
  } catch {
    return null;
  }
}

export interface PreviewFile {
  filename: string;
  contentType: string;
  /** The file's bytes in Base64. */
  base64: string;
}

export function FilePreview({ file, onClose }: { file: PreviewFile; onClose: () => void }) {
  const type = previewType(file.contentType);
  const url = useMemo(() => blobUrl(file.base64, type), [file.base64, type]);
  const [broken, setBroken] = useState(!url || type === "application/octet-stream");
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => () => void (url && URL.revokeObjectURL(url)), [url]);
  useEffect(() => box.current?.focus(), []);
  return (
    <div
      className="file-preview"
      role="dialog"
      aria-modal="true"
      aria-label={file.filename}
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
      <div className="file-preview-box">
        <div className="file-preview-head">
          <span className="file-preview-name">{file.filename}</span>
          <button type="button" onClick={onClose} aria-label={t("Kapat")} title={t("Kapat")}>
            ×
          </button>
        </div>
        {broken || !url ? (
          <div className="file-preview-error" role="alert">
            {t("Ek açılamadı")}
          </div>
        ) : type === "application/pdf" ? (
          <iframe className="file-preview-pdf" title={file.filename} src={url} />
        ) : (
          <img className="file-preview-img" src={url} alt={file.filename} onError={() => setBroken(true)} />
        )}
      </div>
    </div>
  );
}
