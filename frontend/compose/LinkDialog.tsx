// Small dialogs of the compose toolbar: adding a link and naming a template.
import { useState } from "react";
import { t } from "../core/i18n";
import { linkAccepted } from "./editorFormat";

export function LinkDialog({ withText, onAdd, onClose }: { withText: boolean; onAdd: (address: string, text: string) => void; onClose: () => void }) {
  const [address, setAddress] = useState("https://");
  const [text, setText] = useState("");
  const ok = linkAccepted(address);
  const typed = address.trim() !== "" && address.trim() !== "https://";
  return (
    <div className="overlay" onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), onClose())}>
      <form
        className="dialog link-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={t("Bağlantı ekle")}
        onSubmit={(e) => {
          e.preventDefault();
          if (ok) onAdd(address.trim(), text);
        }}
      >
        <h2>{t("Bağlantı ekle")}</h2>
        <label className="field">
          <span>{t("Adres")}</span>
          <input autoFocus value={address} onChange={(e) => setAddress(e.target.value)} aria-invalid={typed && !ok} />
        </label>
        {typed && !ok && (
          <div className="field-error" role="alert">
            {t("Adres http:// ya da https:// ile başlayan bir web adresi ya da mailto: ile başlayan bir e-posta adresi olmalı")}
          </div>
        )}
        {withText && (
          <label className="field">
            <span>{t("Görünen metin (isteğe bağlı)")}</span>
            <input value={text} onChange={(e) => setText(e.target.value)} />
          </label>
        )}
        <div className="dialog-buttons">
          <button type="button" onClick={onClose}>
            {t("Vazgeç")}
          </button>
          <button type="submit" className="primary" disabled={!ok}>
            {t("Ekle")}
          </button>
        </div>
      </form>
    </div>
  );
}

export const TEMPLATE_NAME_MAX = 100;

export function TemplateNameDialog({ initial, onSave, onClose }: { initial: string; onSave: (name: string) => void; onClose: () => void }) {
  const [name, setName] = useState(initial.slice(0, TEMPLATE_NAME_MAX));
  return (
    <div className="overlay" onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), onClose())}>
      <form
        className="dialog"
        role="dialog"
        aria-modal="true"
        aria-label={t("Bu postayı şablon olarak kaydet")}
        onSubmit={(e) => {
          e.preventDefault();
          if (name.trim()) onSave(name.trim());
        }}
      >
        <h2>{t("Bu postayı şablon olarak kaydet")}</h2>
        <label className="field">
          <span>{t("Şablon adı")}</span>
          <input autoFocus maxLength={TEMPLATE_NAME_MAX} value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <div className="dialog-buttons">
          <button type="button" onClick={onClose}>
            {t("Vazgeç")}
          </button>
          <button type="submit" className="primary" disabled={!name.trim()}>
            {t("Kaydet")}
          </button>
        </div>
      </form>
    </div>
  );
}
