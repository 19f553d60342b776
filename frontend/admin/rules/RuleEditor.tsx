// The full rule editor ("Yeni kural" / "Kuralı düzenle"): name, conditions
// with their join, actions with the stop box, and the current password when a
// new forward address is added.

import { useMemo, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText } from "../../core/api";
import { t } from "../../core/i18n";
import { useShell } from "../../core/shell";
import { confirmDialog, FormDialog, toast } from "../../core/ui";
import { foldersQuery, type Folder } from "../../mail";
import { FolderPicker, type PickerEntry } from "../FolderPicker";
import { asciiPath, canSave, draftOf, filterOf, FIELDS, isRegexOp, newForwards, OPS, regexValid, type Draft, type Field, type Filter, type Op } from "./ruleModel";
import { rulesApi, rulesQuery } from "./rulesApi";

const NON_ASCII = "Adında Türkçe karakter olduğu için bu klasöre kural yazılamıyor; klasörü Türkçe karaktersiz yeniden adlandırın.";

/** A rule's folder choices: selectable folders but Drafts (and Trash when asked); non-ASCII paths disabled. */
export function ruleTargets(folders: Folder[], opts: { trash?: boolean } = {}): PickerEntry[] {
  return folders
    .filter((f) => f.selectable !== false && f.role !== "drafts" && (opts.trash !== false || f.role !== "trash"))
    .map((f) => ({
      folder: f.role === "inbox" ? { ...f, path: "INBOX" } : f,
      disabled: asciiPath(f.path) ? undefined : t(NON_ASCII),
    }));
}

export default function RuleEditor({
  accId,
  filter,
  original,
  onClose,
  onBack,
}: {
  accId: string;
  /** What the editor starts from: a rule to edit, one built by the quick rule, or null for a new one. */
  filter: Filter | null;
  /** The saved rule being edited (null: the rule is created). */
  original: Filter | null;
  onClose: () => void;
  onBack?: () => void;
}) {
  const qc = useQueryClient();
  const rules = useQuery(rulesQuery(accId));
  const folders = useQuery(foldersQuery(accId));
  const limits = rules.data?.limits ?? { filters: null, rules: 10, actions: 5, name: 60, value: 300 };
  const start = useMemo(() => draftOf(filter), [filter]);
  const [d, setD] = useState<Draft>(start);
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const targets = useMemo(() => ruleTargets(Array.isArray(folders.data) ? folders.data : []), [folders.data]);
  const added = newForwards(original, d.actions);
  const own = useShell().accounts.find((a) => a.id === accId)?.email ?? "";
  const change = (f: (x: Draft) => void) =>
    setD((x) => {
      const y: Draft = structuredClone(x);
      f(y);
      return y;
    });

  const save = async () => {
    if (d.actions.some((a) => a.type === "discard")) {
      const ok = await confirmDialog({
        title: t("Uyan postalar kalıcı olarak silinsin mi?"),
        text: t("Bu kurala uyan postalar hiçbir klasöre düşmez ve geri alınamaz. Emin değilseniz 'Çöp kutusuna taşı'yı seçin."),
        confirmLabel: t("Evet, sil"),
        danger: true,
      });
      if (ok !== true) return;
    }
    setBusy(true);
    try {
      const f = filterOf(d);
      const pw = added.length ? password : undefined;
      if (original) await rulesApi.update(qc, accId, original.name, f, pw);
      else await rulesApi.create(qc, accId, f, pw);
      toast.ok(t("Kural kaydedildi"));
      onClose();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const back = async () => {
    if (!onBack) return;
    if (JSON.stringify(d) !== JSON.stringify(start)) {
      const ok = await confirmDialog({
        title: t("Basit görünüme dönülsün mü?"),
        text: t("Gelişmiş görünümde yaptığınız değişiklikler basit görünüme aktarılamaz; basit görünümdeki seçimleriniz olduğu gibi kalır."),
        confirmLabel: t("Basit görünüme dön"),
      });
      if (ok !== true) return;
    }
    onBack();
  };

  return (
    <FormDialog
      title={original ? t("Kuralı düzenle") : t("Yeni kural")}
      className="rule-editor"
      submitLabel={busy ? t("Kaydediliyor…") : t("Kaydet")}
      canSubmit={!busy && canSave(d, original, password)}
      onSubmit={() => void save()}
      onClose={onClose}
    >
      {onBack && (
        <button type="button" className="link rule-back" onClick={() => void back()}>
          {t("Basit görünüm")}
        </button>
      )}
      <label className="field">
        <span>{t("Kural adı")}</span>
        <input value={d.name} maxLength={limits.name} placeholder={t("ör. Faturalar")} onChange={(e) => change((x) => void (x.name = e.target.value))} />
      </label>

      <fieldset className="rule-block">
        <legend>{t("Koşullar")}</legend>
        {d.rules.length > 1 && (
          <select aria-label={t("Koşulların birleşimi")} value={d.join} onChange={(e) => change((x) => void (x.join = e.target.value === "or" ? "or" : "and"))}>
            <option value="and">{t("Hepsi uysun (VE)")}</option>
            <option value="or">{t("Biri uysun (VEYA)")}</option>
          </select>
        )}
        {d.rules.map((c, i) => {
          const bad = isRegexOp(c.op) && c.value !== "" && !regexValid(c.value);
          return (
            <div key={i} className="rule-row" data-row="condition">
              {i > 0 && <span className="rule-join">{d.join === "or" ? t("VEYA") : t("VE")}</span>}
              <select aria-label={t("Alan")} value={c.field} onChange={(e) => change((x) => void (x.rules[i].field = e.target.value as Field))}>
                {FIELDS.map((f) => (
                  <option key={f.value} value={f.value}>
                    {t(f.label)}
                  </option>
                ))}
              </select>
              <select aria-label={t("Karşılaştırma")} value={c.op} onChange={(e) => change((x) => void (x.rules[i].op = e.target.value as Op))}>
                {OPS.map((o) => (
                  <option key={o.value} value={o.value}>
                    {t(o.label)}
                  </option>
                ))}
              </select>
              <input
                aria-label={t("Değer")}
                value={c.value}
                maxLength={limits.value}
                aria-invalid={bad || undefined}
                placeholder={isRegexOp(c.op) ? t("ör. ^Fatura.*2026$") : t("değer")}
                onChange={(e) => change((x) => void (x.rules[i].value = e.target.value))}
              />
              <button type="button" aria-label={t("Koşulu kaldır")} disabled={d.rules.length === 1} onClick={() => change((x) => void x.rules.splice(i, 1))}>
                ×
              </button>
              {bad && <div className="field-error">{t("Düzenli ifade geçersiz")}</div>}
            </div>
          );
        })}
        {d.rules.length < limits.rules && (
          <button type="button" className="link" onClick={() => change((x) => void x.rules.push({ field: "subject", op: "contains", value: "" }))}>
            {t("Koşul ekle")}
          </button>
        )}
      </fieldset>

      <fieldset className="rule-block">
        <legend>{t("İşlemler")}</legend>
        {d.actions.map((a, i) => (
          <div key={i} className="rule-row" data-row="action">
            <select
              aria-label={t("İşlem")}
              value={a.type}
              onChange={(e) =>
                change((x) => {
                  const v = e.target.value;
                  x.actions[i] = v === "forward" ? { type: "forward", to: "" } : v === "discard" ? { type: "discard" } : { type: "move", folder: "" };
                })
              }
            >
              <option value="move">{t("Klasöre taşı")}</option>
              <option value="forward">{t("Yönlendir")}</option>
              <option value="discard">{t("Kalıcı olarak sil")}</option>
            </select>
            {a.type === "move" && <FolderPicker label={t("Hedef klasör")} entries={targets} value={a.folder} onChange={(p) => change((x) => void (x.actions[i] = { type: "move", folder: p }))} />}
            {a.type === "forward" && (
              <input aria-label={t("Yönlendirme adresi")} type="email" value={a.to} placeholder="ad@ornek.com" onChange={(e) => change((x) => void (x.actions[i] = { type: "forward", to: e.target.value }))} />
            )}
            {a.type === "discard" && <span className="rule-note">{t("Posta hiçbir klasöre düşmez, geri alınamaz")}</span>}
            <button type="button" aria-label={t("İşlemi kaldır")} disabled={d.actions.length === 1 && !d.stop} onClick={() => change((x) => void x.actions.splice(i, 1))}>
              ×
            </button>
          </div>
        ))}
        {d.actions.length < limits.actions - 1 && (
          <button type="button" className="link" onClick={() => change((x) => void x.actions.push({ type: "move", folder: "" }))}>
            {t("İşlem ekle")}
          </button>
        )}
        <label className="check">
          <input type="checkbox" checked={d.stop} onChange={(e) => change((x) => void (x.stop = e.target.checked))} />
          <span>{t("Bu kural uyunca sonraki kuralları çalıştırma")}</span>
        </label>
        {d.actions.some((a) => a.type === "forward") && (
          <p className="rule-note">{t("Yönlendirilen postalar, Gelen Kutusu'na taşıma eklemezseniz gelen kutunuza düşmez.")}</p>
        )}
      </fieldset>

      {added.length > 0 && (
        <label className="field">
          <span>{t("Mevcut şifreniz (yönlendirme eklemek için)")}</span>
          <input type="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
          <small>{t("Güvenliğiniz için şifreniz istenir; {email} adresine bilgilendirme postası gönderilir.", { email: own })}</small>
        </label>
      )}
    </FormDialog>
  );
}
