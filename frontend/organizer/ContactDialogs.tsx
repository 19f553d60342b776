// The address book's dialogs: managing groups, importing a vCard or CSV file after a dry run,
// and exporting all contacts or one group as vCard or CSV.

import { useState } from "react";
import { errorText } from "../core/api";
import { saveText } from "../core/files";
import { bytesToBase64 } from "../core/fileTypes";
import { t } from "../core/i18n";
import { confirmDialog, FormDialog, toast } from "../core/ui";
import { createGroup, deleteGroup, exportFile, importFile, renameGroup, type ExportFile } from "./addressBook";
import { LIMITS, MAX_IMPORT_MB, reportLines, type Group, type ImportReport } from "./contactModel";

/** Saves an export through the host; nothing is reported when the user cancels. */
export async function saveExport(f: ExportFile): Promise<void> {
  const path = await saveText(f.filename, f.content);
  if (path !== null) toast.ok(t("{n} kişi dışa aktarıldı", { n: f.count }));
}

function GroupRow({ acc, g }: { acc: string; g: Group }) {
  const [name, setName] = useState(g.name);
  const rename = () => {
    const v = name.trim();
    if (!v || v === g.name) return setName(g.name);
    renameGroup(acc, g.id, v)
      .then(() => toast.ok(t("Grup adı değişti")))
      .catch((e) => (toast.error(errorText(e)), setName(g.name)));
  };
  const remove = async () => {
    const ok = await confirmDialog({
      title: t("“{name}” grubu silinsin mi?", { name: g.name }),
      text: t("Gruptaki kişiler silinmez, yalnız grup kaldırılır."),
      confirmLabel: t("Sil"),
      danger: true,
    });
    if (ok !== true) return;
    deleteGroup(acc, g.id)
      .then(() => toast.ok(t("Grup silindi")))
      .catch((e) => toast.error(errorText(e)));
  };
  return (
    <li className="group-row">
      <input
        aria-label={t("Grup adı")}
        maxLength={LIMITS.group}
        value={name}
        onChange={(e) => setName(e.target.value)}
        onBlur={rename}
        onKeyDown={(e) => e.key === "Enter" && (e.preventDefault(), rename())}
      />
      <span className="muted">{g.count}</span>
      <button type="button" className="link-button danger" onClick={() => void remove()}>
        {t("Sil")}
      </button>
    </li>
  );
}

export function GroupsDialog({ acc, groups, onClose }: { acc: string; groups: Group[]; onClose: () => void }) {
  const [name, setName] = useState("");
  const add = () =>
    createGroup(acc, name.trim())
      .then(() => (toast.ok(t("Grup oluşturuldu")), setName("")))
      .catch((e) => toast.error(errorText(e)));
  return (
    <FormDialog title={t("Gruplar")} className="groups-dialog" submitLabel={t("Oluştur")} canSubmit={!!name.trim()} onSubmit={() => void add()} onClose={onClose}>
      <p className="muted">{t("Grup seçildiğinde yazma penceresinde grubun tüm üyeleri alıcı olarak eklenir. Grubu silmek kişileri silmez.")}</p>
      <ul className="group-rows">
        {groups.map((g) => (
          <GroupRow key={`${g.id}|${g.name}`} acc={acc} g={g} />
        ))}
      </ul>
      <input aria-label={t("Yeni grup adı")} placeholder={t("Yeni grup adı")} maxLength={LIMITS.group} value={name} onChange={(e) => setName(e.target.value)} />
    </FormDialog>
  );
}

function GroupSelect({ groups, value, onChange, label, all }: { groups: Group[]; value: string; onChange: (v: string) => void; label: string; all: string }) {
  return (
    <label className="editor-field">
      <span>{label}</span>
      <select value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">{all}</option>
        {groups.map((g) => (
          <option key={g.id} value={g.id}>
            {t("Grup: {name} ({n})", { name: g.name, n: g.count })}
          </option>
        ))}
      </select>
    </label>
  );
}

export function ImportDialog({ acc, groups, onClose }: { acc: string; groups: Group[]; onClose: () => void }) {
  const [group, setGroup] = useState("");
  const [data, setData] = useState<string | null>(null);
  const [report, setReport] = useState<ImportReport | null>(null);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  const dryRun = async (d: string, g: string) => {
    setBusy(true);
    setError("");
    try {
      setReport(await importFile(acc, d, g || null, true));
    } catch (e) {
      setReport(null);
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const choose = async (file: File | undefined) => {
    if (!file) return;
    setReport(null);
    if (file.size > MAX_IMPORT_MB * 1024 * 1024) return setError(t("Dosya en çok {n} MB olabilir", { n: MAX_IMPORT_MB }));
    const d = bytesToBase64(new Uint8Array(await file.arrayBuffer()));
    setData(d);
    await dryRun(d, group);
  };
  const run = async () => {
    if (!data) return;
    setBusy(true);
    try {
      const r = await importFile(acc, data, group || null, false);
      toast.ok(t("{n} kişi eklendi", { n: r.added }) + (r.duplicates ? t(", {n} kişi zaten kayıtlıydı", { n: r.duplicates }) : ""));
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <FormDialog
      title={t("Kişileri içe aktar")}
      className="import-dialog"
      submitLabel={t("{n} kişiyi ekle", { n: report?.added ?? 0 })}
      canSubmit={!busy && !!report && report.added > 0}
      onSubmit={() => void run()}
      onClose={onClose}
    >
      <input type="file" aria-label={t("Dosya seç")} accept=".vcf,.vcard,.csv,text/vcard,text/csv" onChange={(e) => void choose(e.target.files?.[0])} />
      <GroupSelect groups={groups} value={group} label={t("Yeni kişilerin grubu")} all={t("Grup yok")} onChange={(g) => (setGroup(g), data && void dryRun(data, g))} />
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
      {report && (
        <div className="import-report" role="status">
          {reportLines(report).map((l) => (
            <p key={l}>{l}</p>
          ))}
        </div>
      )}
    </FormDialog>
  );
}

export function ExportDialog({ acc, groups, group, onClose }: { acc: string; groups: Group[]; group: string | null; onClose: () => void }) {
  const [format, setFormat] = useState<"vcard" | "google" | "outlook">("vcard");
  const [chosen, setChosen] = useState(group ?? "");
  const [busy, setBusy] = useState(false);
  const run = async () => {
    setBusy(true);
    try {
      const f = await exportFile(acc, format === "vcard" ? { format: "vcard", group: chosen || null } : { format: "csv", style: format, group: chosen || null });
      await saveExport(f);
      onClose();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const formats: Array<[typeof format, string]> = [
    ["vcard", t("vCard (.vcf)")],
    ["google", t("CSV — Google Kişiler")],
    ["outlook", t("CSV — Outlook")],
  ];
  return (
    <FormDialog title={t("Kişileri dışa aktar")} className="export-dialog" submitLabel={t("İndir")} canSubmit={!busy} onSubmit={() => void run()} onClose={onClose}>
      <div role="radiogroup" aria-label={t("Biçim")}>
        {formats.map(([v, label]) => (
          <label key={v} className="inline">
            <input type="radio" name="export-format" checked={format === v} onChange={() => setFormat(v)} />
            {label}
          </label>
        ))}
      </div>
      <GroupSelect groups={groups} value={chosen} label={t("Kişiler")} all={t("Tüm kişiler")} onChange={setChosen} />
    </FormDialog>
  );
}
