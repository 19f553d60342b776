// "İmzayı içe aktar": HTML pasted, typed or read from a saved .htm file,
// cleaned, its local images matched to picked files and checked against the
// limits before it becomes the free-form signature.

import { useState } from "react";
import { t } from "../../../../core/i18n";
import { sanitizeRich } from "../../../../core/safeHtml";
import { FormDialog, toast } from "../../../../core/ui";
import { signatureImport as imp, signatureKit as kit } from "../../../../compose";

const IMAGE_TYPES = ["image/png", "image/jpeg", "image/gif"];

export function ImportDialog({ onUse, onClose }: { onUse: (html: string) => void; onClose: () => void }) {
  const [text, setText] = useState("");
  const [picked, setPicked] = useState<Record<string, string>>({});
  const cleaned = text.trim() ? imp.cleanImportedHtml(text) : "";
  const local = cleaned ? imp.localImageKeys(cleaned) : [];
  const matchedKeys = local.filter((k) => picked[k]);
  const readFile = async (f: File) => {
    if (f.size > imp.MAX_IMPORT_FILE) return toast.error(t("Dosya çok büyük (en çok 2 MB)"));
    try {
      setText(imp.decodeSignatureFile(new Uint8Array(await f.arrayBuffer())));
    } catch {
      toast.error(t("Dosya okunamadı"));
    }
  };
  const pickImages = async (files: File[]) => {
    const next = { ...picked };
    for (const f of files) {
      if (!IMAGE_TYPES.includes(f.type)) toast.error(t("{name}: yalnız PNG, JPG ya da GIF", { name: f.name }));
      else if (f.size > imp.MAX_IMAGE_FILE) toast.error(t("{name}: resim en çok 300 KB olabilir", { name: f.name }));
      else next[imp.imageKey(f.name)] = await kit.readDataUrl(f);
    }
    setPicked(next);
  };
  const use = () => {
    const r = imp.matchImages(cleaned, picked);
    const html = sanitizeRich(r.html, { remoteImages: true });
    const err = imp.signatureLimitError(html);
    if (err) return toast.error(t(err));
    onUse(html);
    toast.ok(t("İmza içe aktarıldı. Kullanmaya başlamak için Kaydet'e basın."));
  };
  return (
    <FormDialog title={t("İmzayı içe aktar")} className="identity-editor" submitLabel={t("Bu imzayı kullan")} canSubmit={!!cleaned} onSubmit={use} onClose={onClose}>
      <textarea
        rows={8}
        aria-label={t("İmzanın HTML kodu")}
        placeholder={t("İmzayı buraya yapıştırın ya da HTML kodunu yazın")}
        value={text}
        style={{ width: "100%" }}
        onChange={(e) => setText(e.target.value)}
        onPaste={(e) => {
          const html = e.clipboardData.getData("text/html");
          const plain = e.clipboardData.getData("text/plain");
          if (html && !plain.trimStart().startsWith("<")) {
            e.preventDefault();
            setText(html);
          }
        }}
      />
      <label className="button">
        {t(".htm dosyası seç")}
        <input type="file" hidden accept=".htm,.html,text/html" onChange={(e) => (e.target.files?.[0] ? void readFile(e.target.files[0]) : undefined, (e.target.value = ""))} />
      </label>
      {local.length > 0 && (
        <div className="import-images">
          <p>
            {matchedKeys.length === local.length
              ? t("Tüm resimler eşleşti ({n})", { n: local.length })
              : t("Bilgisayarınızda duran resim: {n}", { n: local.length - matchedKeys.length })}
          </p>
          {matchedKeys.length < local.length && <p className="settings-row-hint">{t("İmzanın klasöründeki resim dosyalarını seçin; eşleşmeyenler imzadan çıkarılır.")}</p>}
          {matchedKeys.length > 0 && <p>{t("Eşleşen resim: {n}", { n: matchedKeys.length })}</p>}
          <label className="button">
            {t("Resimleri seç")}
            <input type="file" hidden multiple accept="image/png,image/jpeg,image/gif" onChange={(e) => void pickImages([...(e.target.files ?? [])])} />
          </label>
        </div>
      )}
    </FormDialog>
  );
}
