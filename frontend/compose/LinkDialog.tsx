// Small dialogs of the compose toolbar: adding a link and naming a template.
import { useState } from "react";
import { t } from "../core/i18n";
import { FormDialog } from "../core/ui";
import { linkAccepted } from "./editorFormat";

export function LinkDialog({ withText, onAdd, onClose }: { withText: boolean; onAdd: (address: string, text: string) => void; onClose: () => void }) {
  const [address, setAddress] = useState("https://");
  const [text, setText] = useState("");
  const ok = linkAccepted(address);
  const typed = address.trim() !== "" && address.trim() !== "https://";
  return (
    <FormDialog title={t("Bağlantı ekle")} className="link-dialog" submitLabel={t("Ekle")} canSubmit={ok} onSubmit={() => onAdd(address.trim(), text)} onClose={onClose}>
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
    </FormDialog>
  );
}

export const TEMPLATE_NAME_MAX = 100;

export function TemplateNameDialog({ initial, onSave, onClose }: { initial: string; onSave: (name: string) => void; onClose: () => void }) {
  const [name, setName] = useState(initial.slice(0, TEMPLATE_NAME_MAX));
  return (
    <FormDialog
      title={t("Bu postayı şablon olarak kaydet")}
      submitLabel={t("Kaydet")}
      canSubmit={!!name.trim()}
      onSubmit={() => onSave(name.trim())}
      onClose={onClose}
    >
      <label className="field">
        <span>{t("Şablon adı")}</span>
        <input autoFocus maxLength={TEMPLATE_NAME_MAX} value={name} onChange={(e) => setName(e.target.value)} />
      </label>
    </FormDialog>
  );
}
