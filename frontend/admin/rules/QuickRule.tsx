// The quick rule ("Bu postadan kural oluştur"): conditions ticked from the
// message (sender, its domain, subject, mailing list), a target folder or
// Trash, and optionally applying it at once to the similar mail of the folder.

import { useEffect, useMemo, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText } from "../../core/api";
import { t } from "../../core/i18n";
import { invalidateFolderLists } from "../../core/listCache";
import { qk } from "../../core/query";
import { FormDialog, Spinner, toast } from "../../core/ui";
import { displayName, findFolder, foldersQuery, messageQuery, type Folder } from "../../mail";
import type { AdminDialog } from "../dialogs";
import { FolderPicker } from "../FolderPicker";
import { NOT_WRITABLE } from "../settings/sections/Rules";
import { cleanSubject, domainOffered, NAME_PATTERN, quickName, type Condition, type Filter, type QuickKind } from "./ruleModel";
import RuleEditor, { ruleTargets } from "./RuleEditor";
import { rulesApi, rulesQuery } from "./rulesApi";
import "../admin.css";

type Quick = Extract<AdminDialog, { kind: "quickRule" }>;
const APPLY_LIMIT = 2000;

export default function QuickRule({ d, onClose }: { d: Quick; onClose: () => void }) {
  const qc = useQueryClient();
  const rules = useQuery(rulesQuery(d.accId));
  const foldersQ = useQuery(foldersQuery(d.accId));
  const folders: Folder[] = useMemo(() => (Array.isArray(foldersQ.data) ? foldersQ.data : []), [foldersQ.data]);
  // The message's List-Id comes with its detail (usually cached by the reading pane).
  const message = useQuery({ ...messageQuery(d.accId, d.folder, d.uid, 60000), retry: false });
  const listId = typeof message.data?.listId === "string" ? message.data.listId : "";
  const address = (d.from?.address ?? "").toLowerCase();
  const domain = address.split("@")[1] ?? "";

  const [sender, setSender] = useState(!!address);
  const [byDomain, setByDomain] = useState(false);
  const [bySubject, setBySubject] = useState(!address);
  const [subject, setSubject] = useState(cleanSubject(d.subject));
  const [byList, setByList] = useState(false);
  const [join, setJoin] = useState<"and" | "or">("and");
  const [mode, setMode] = useState<"folder" | "trash">("folder");
  const [target, setTarget] = useState("");
  const [apply, setApply] = useState(true);
  const [typedName, setTypedName] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // The full editor opened from here; closing it back keeps these choices.
  const [advanced, setAdvanced] = useState<Filter | null>(null);

  const trash = folders.find((f) => f.role === "trash");
  const limits = rules.data?.limits ?? { filters: null, rules: 10, actions: 5, name: 60, value: 200 };
  const valueLimit = Math.min(200, limits.value);

  const picked: { kind: QuickKind; cond: Condition }[] = [];
  if (sender && address) picked.push({ kind: "sender", cond: { field: "from", op: "contains", value: address } });
  if (byDomain && domain && domainOffered(domain)) picked.push({ kind: "domain", cond: { field: "from", op: "contains", value: `@${domain}` } });
  if (bySubject && subject.trim().length >= 2) picked.push({ kind: "subject", cond: { field: "subject", op: "contains", value: subject.trim().slice(0, valueLimit) } });
  if (byList && listId) picked.push({ kind: "list", cond: { field: "list", op: "contains", value: listId } });
  const conds = picked.map((p) => p.cond);

  const targetPath = mode === "trash" ? trash?.path ?? "" : target;
  const targetFolder = mode === "trash" ? trash : findFolder(folders, target === "INBOX" ? "inbox" : target);
  const targetLabel = mode === "trash" ? t("Çöp kutusu") : targetFolder ? displayName(targetFolder) : "";
  const here = findFolder(folders, d.folder);
  const sameFolder = !!targetFolder && !!here && targetFolder.path === here.path;
  const taken = (rules.data?.filters ?? []).map((f) => f.name);
  const generated = quickName(picked[0] ? { kind: picked[0].kind, value: picked[0].cond.value } : null, targetLabel, taken, limits.name);
  const name = typedName ?? generated;
  const nameBad = typedName !== null && !NAME_PATTERN.test(typedName.trim());
  const atLimit = limits.filters !== null && (rules.data?.filters.length ?? 0) >= limits.filters;

  // The count of similar mail, 500 ms after the conditions settle.
  const countKey = JSON.stringify({ f: d.folder, join, conds });
  const [count, setCount] = useState<{ key: string; n: number | null } | null>(null);
  useEffect(() => {
    if (!conds.length || sameFolder || !targetPath) return;
    const key = countKey;
    const timer = setTimeout(() => {
      setCount({ key, n: null });
      qc.fetchQuery({
        queryKey: [...qk.rules(d.accId), "count", key],
        queryFn: () => rulesApi.count(d.accId, { folder: d.folder, join, conds: conds.map((c) => ({ field: c.field, value: c.value })) }),
        staleTime: 30000,
        retry: false,
      })
        .then((n) => setCount((c) => (c?.key === key ? { key, n } : c)))
        .catch(() => setCount((c) => (c?.key === key ? { key, n: -1 } : c)));
    }, 500);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [countKey, sameFolder, !!targetPath]);

  if (advanced) return <RuleEditor accId={d.accId} filter={advanced} original={null} onClose={onClose} onBack={() => setAdvanced(null)} />;
  if (rules.isPending) return <FormDialog title={t("Bu postadan kural oluştur")} submitLabel={t("Kuralı oluştur")} canSubmit={false} onSubmit={() => {}} onClose={onClose}><Spinner /></FormDialog>;
  const blocked = rules.isError
    ? errorText(rules.error)
    : !rules.data.supported
      ? t("Bu hesabın posta sunucusu filtre kurallarını desteklemiyor (ör. Windows / MailEnable sunucuları).")
      : !rules.data.writable
        ? t(NOT_WRITABLE)
        : null;

  const filter = (): Filter => ({
    name: name.trim(),
    enabled: true,
    join,
    rules: conds,
    actions: targetPath ? [{ type: "move", folder: targetPath }] : [],
  });

  const create = async () => {
    setBusy(true);
    try {
      await rulesApi.create(qc, d.accId, filter());
      let moved = 0;
      if (apply && !sameFolder) {
        try {
          moved = await rulesApi.apply(d.accId, { folder: d.folder, join, conds: conds.map((c) => ({ field: c.field, value: c.value })), to: mode === "trash" ? "trash" : targetPath });
        } catch (e) {
          toast.error(t("Kural oluşturuldu ama mevcut postalar taşınamadı: {err}", { err: errorText(e) }));
          onClose();
          return;
        } finally {
          await Promise.all([
            invalidateFolderLists(qc, d.accId, d.folder),
            invalidateFolderLists(qc, d.accId, targetPath),
            qc.invalidateQueries({ queryKey: qk.folders(d.accId) }),
          ]).catch(() => {});
        }
      }
      toast.ok(moved > 0 ? t("Kural oluşturuldu, {n} posta taşındı", { n: moved }) : t("Kural oluşturuldu"));
      onClose();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const canCreate = !blocked && !busy && !atLimit && conds.length > 0 && !!targetPath && !!name.trim() && !nameBad;
  const n = count && count.key === countKey ? count.n : null;
  return (
    <FormDialog
      title={t("Bu postadan kural oluştur")}
      className="quick-rule"
      submitLabel={busy ? t("Oluşturuluyor…") : t("Kuralı oluştur")}
      canSubmit={canCreate}
      onSubmit={() => void create()}
      onClose={onClose}
    >
      {blocked ? (
        <p className="dialog-text">{blocked}</p>
      ) : (
        <>
          <fieldset className="rule-block">
            <legend>{t("Hangi postalar?")}</legend>
            {address && (
              <label className="check">
                <input type="checkbox" checked={sender} onChange={(e) => setSender(e.target.checked)} />
                <span>
                  {t("Gönderen:")} <b>{address}</b>
                </span>
              </label>
            )}
            {domain && domainOffered(domain) && (
              <label className="check">
                <input type="checkbox" checked={byDomain} onChange={(e) => setByDomain(e.target.checked)} />
                <span>
                  {t("Bu alan adından gelen tüm postalar:")} <b>@{domain}</b>
                </span>
              </label>
            )}
            <label className="check">
              <input type="checkbox" checked={bySubject} onChange={(e) => setBySubject(e.target.checked)} />
              <span>{t("Konu içerir:")}</span>
              <input
                aria-label={t("Konu içerir:")}
                value={subject}
                maxLength={valueLimit}
                onChange={(e) => {
                  setSubject(e.target.value);
                  setBySubject(true);
                }}
              />
            </label>
            {listId && (
              <label className="check">
                <input type="checkbox" checked={byList} onChange={(e) => setByList(e.target.checked)} />
                <span>
                  {t("Bu posta listesinden (bülten):")} <b>{listId}</b>
                </span>
              </label>
            )}
            {conds.length > 1 && (
              <select aria-label={t("Koşulların birleşimi")} value={join} onChange={(e) => setJoin(e.target.value === "or" ? "or" : "and")}>
                <option value="and">{t("Hepsi uysun")}</option>
                <option value="or">{t("Biri uysun")}</option>
              </select>
            )}
          </fieldset>
          <fieldset className="rule-block">
            <legend>{t("Ne yapılsın?")}</legend>
            <label className="check">
              <input type="radio" name="quick-mode" checked={mode === "folder"} onChange={() => setMode("folder")} />
              <span>{t("Klasöre taşı")}</span>
              <FolderPicker
                label={t("Hedef klasör")}
                entries={ruleTargets(folders, { trash: false })}
                value={target}
                onChange={(p) => {
                  setTarget(p);
                  setMode("folder");
                }}
              />
            </label>
            {trash && (
              <label className="check">
                <input type="radio" name="quick-mode" checked={mode === "trash"} onChange={() => setMode("trash")} />
                <span>{t("Çöp kutusuna taşı")}</span>
              </label>
            )}
          </fieldset>
          {targetPath &&
            (sameFolder ? (
              <p className="rule-note">{t("Şu an bu klasördesiniz; buradaki postalar zaten bu klasörde. Kural bundan sonra gelen postalar için çalışır.")}</p>
            ) : (
              <label className="check" data-count={n ?? ""}>
                <input type="checkbox" checked={apply} onChange={(e) => setApply(e.target.checked)} />
                <span>
                  {t("Bu klasördeki benzer postalara da şimdi uygula")}
                  {conds.length > 0 && (n === null ? t(" — sayılıyor…") : n >= 0 ? " — " + t("{n} posta", { n }) + (n > APPLY_LIMIT ? t(" (en yeni 2000'i taşınır)") : "") : "")}
                </span>
              </label>
            ))}
          <label className="field">
            <span>{t("Kural adı")}</span>
            <input value={name} maxLength={limits.name} onChange={(e) => setTypedName(e.target.value)} aria-invalid={nameBad || undefined} />
            {nameBad && <small className="field-error">{t("Kural adında yalnız harf, rakam, boşluk ve . _ - ( ) kullanılabilir")}</small>}
          </label>
          {atLimit && <p className="field-error">{t("En çok {n} kural oluşturabilirsiniz; yeni kural için Ayarlar → Kurallar'dan birini silin.", { n: limits.filters ?? 0 })}</p>}
          <button
            type="button"
            className="link"
            title={t("Yönlendirme, ek koşullar ve diğer seçenekler")}
            disabled={conds.length === 0}
            onClick={() => setAdvanced(filter())}
          >
            {t("Gelişmiş düzenle")}
          </button>
        </>
      )}
    </FormDialog>
  );
}
