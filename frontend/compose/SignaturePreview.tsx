// A signature drawn in a sandboxed frame of its own (no scripts), the way a
// recipient's mail program shows it: the compose panel's preview and the
// settings screens' previews and design gallery.

import { t } from "../core/i18n";

/** The frame's document: the HTML with a content policy that lets only images in. */
export function signatureDocument(html: string): string {
  return `<!doctype html><html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src https: data:; style-src 'unsafe-inline'"><style>body{margin:4px 8px;background:#fff;color:#334155;font-family:Arial,Helvetica,sans-serif}</style></head><body>${html}</body></html>`;
}

export function SignatureFrame({ html, label, height = 140, zoom }: { html: string; label: string; height?: number; zoom?: number }) {
  const doc = zoom ? signatureDocument(`<div style="zoom:${zoom}">${html}</div>`) : signatureDocument(html);
  return <iframe className="signature-frame" title={label} sandbox="" srcDoc={doc} style={{ width: "100%", height, border: 0 }} />;
}

/** The compose panel's preview, at most 140 px high. */
export function SignaturePreview({ html }: { html: string }) {
  return (
    <details className="compose-signature">
      <summary>{t("İmza önizlemesi")}</summary>
      <SignatureFrame html={html} label={t("İmza önizlemesi")} />
    </details>
  );
}
