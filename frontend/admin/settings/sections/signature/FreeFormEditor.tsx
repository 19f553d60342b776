// The free-form signature: an editable area with the signature's HTML (cleaned
// by the rich sanitiser, remote images shown), a small toolbar, the raw HTML
// and the import of a signature from another program.

import { useEffect, useRef, useState } from "react";
import { t } from "../../../../core/i18n";
import { sanitizeRich } from "../../../../core/safeHtml";
import { FormDialog, toast } from "../../../../core/ui";
import { uploadSignatureImage } from "./images";

const UNSAFE_PASTE = /<(script|iframe|object|embed|form|svg|meta|link|style)\b/i;
const LINK_OK = /^(https:\/\/|mailto:|tel:)/i;
const escapeAttr = (s: string) => s.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");

export function FreeFormEditor({ value, onChange, accountId, onImport }: { value: string; onChange: (html: string) => void; accountId: string; onImport: () => void }) {
  const area = useRef<HTMLDivElement>(null);
  const [source, setSource] = useState(false);
  const [linking, setLinking] = useState(false);
  const shown = useRef<string | null>(null);
  // The area takes the value when it changes from outside (an import, the source box).
  useEffect(() => {
    const el = area.current;
    if (!el || shown.current === value) return;
    el.innerHTML = sanitizeRich(value, { remoteImages: true });
    shown.current = value;
  }, [value, source]);
  const changed = () => {
    const html = area.current?.innerHTML ?? "";
    shown.current = html;
    onChange(html);
  };
  const run = (cmd: string, arg?: string) => {
    area.current?.focus();
    document.execCommand(cmd, false, arg);
    changed();
  };
  const tool = (label: string, on: () => void, text: string) => (
    <button type="button" title={label} aria-label={label} onMouseDown={(e) => e.preventDefault()} onClick={on}>
      {text}
    </button>
  );
  return (
    <div className="freeform-editor">
      <div className="template-toolbar" role="toolbar">
        {tool(t("Kalın"), () => run("bold"), "B")}
        {tool(t("İtalik"), () => run("italic"), "I")}
        {tool(t("Altı çizili"), () => run("underline"), "U")}
        {tool(t("Bağlantı"), () => setLinking(true), "🔗")}
        <label className="button" title={t("Resim ekle")}>
          🖼
          <input
            type="file"
            hidden
            aria-label={t("Resim ekle")}
            accept="image/png,image/jpeg,image/gif"
            onChange={(e) => {
              const f = e.target.files?.[0];
              e.target.value = "";
              if (f) void uploadSignatureImage(accountId, f).then((url) => url && run("insertHTML", `<img src="${escapeAttr(url)}" alt="" style="max-width:300px">`));
            }}
          />
        </label>
        {tool(t("Biçimi temizle"), () => run("removeFormat"), "⌫")}
        <button type="button" onClick={onImport}>
          {t("İçe aktar")}
        </button>
        <button type="button" aria-pressed={source} className={source ? "on" : ""} onClick={() => setSource(!source)}>
          {t("HTML kaynağı")}
        </button>
      </div>
      {source ? (
        <textarea className="freeform-source" rows={8} aria-label={t("HTML kaynağı")} value={value} onChange={(e) => onChange(e.target.value)} style={{ width: "100%" }} />
      ) : (
        <div
          ref={area}
          className="freeform-body"
          contentEditable
          role="textbox"
          aria-multiline="true"
          aria-label={t("Serbest imza")}
          data-placeholder={t("İmzanızı yazın…")}
          onInput={changed}
          onPaste={(e) => {
            const html = e.clipboardData.getData("text/html");
            e.preventDefault();
            if (html && !UNSAFE_PASTE.test(html)) document.execCommand("insertHTML", false, sanitizeRich(html, { remoteImages: true }));
            else document.execCommand("insertText", false, e.clipboardData.getData("text/plain"));
            changed();
          }}
        />
      )}
      <p className="settings-row-hint">{t("İmza kaydedilirken temizlenir. İmzadaki resimler alıcılara herkese açık bir adresten gösterilir.")}</p>
      {linking && (
        <LinkAsk
          onClose={() => setLinking(false)}
          onLink={(href) => {
            setLinking(false);
            const sel = window.getSelection();
            if (sel && !sel.isCollapsed) run("createLink", href);
            else run("insertHTML", `<a href="${escapeAttr(href)}">${escapeAttr(href)}</a>&nbsp;`);
          }}
        />
      )}
    </div>
  );
}

function LinkAsk({ onLink, onClose }: { onLink: (href: string) => void; onClose: () => void }) {
  const [href, setHref] = useState("https://");
  return (
    <FormDialog
      title={t("Bağlantı")}
      submitLabel={t("Ekle")}
      canSubmit={href.trim().length > 8}
      onClose={onClose}
      onSubmit={() => {
        if (!LINK_OK.test(href.trim())) {
          toast.error(t("Bağlantı https://, mailto: ya da tel: ile başlamalı"));
          return;
        }
        onLink(href.trim());
      }}
    >
      <label className="field">
        <span>{t("Adres")}</span>
        <input autoFocus value={href} onChange={(e) => setHref(e.target.value)} />
      </label>
    </FormDialog>
  );
}
