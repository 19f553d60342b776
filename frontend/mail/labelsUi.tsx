// Labels on the screen: saving the account's label list, attaching and
// removing labels on messages, the chips, the label editor and picker
// dialogs, and the folder menu's label menu.

import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { useQuery, type QueryClient } from "@tanstack/react-query";
import { errorText, request } from "../core/api";
import { t } from "../core/i18n";
import { patchLists, rollback } from "../core/listCache";
import { userPrefsPath, userPrefsQuery, type UserPrefs } from "../core/prefsSync";
import { qk, queryClient } from "../core/query";
import { FormDialog, openMenu, toast } from "../core/ui";
import type { PaneContext } from "./extensions";
import {
  applyLabelChange,
  boxState,
  clickBox,
  LABEL_COLORS,
  labelChanges,
  labelColor,
  labelNameProblem,
  labelsOf,
  MAX_LABEL_NAME,
  MAX_LABELS,
  newLabelColor,
  newLabelId,
  shownLabels,
  type BoxState,
  type Label,
} from "./organise";
import { accPath } from "./queries";

export function useLabels(account: string): Label[] {
  const q = useQuery({ ...userPrefsQuery(account), enabled: !!account });
  return useMemo(() => labelsOf(q.data), [q.data]);
}

/** The title of a label's view: its name, or "Etiket". */
export function labelTitle(qc: QueryClient, account: string, id: string | undefined): string {
  const l = labelsOf(qc.getQueryData<UserPrefs>(qk.userPrefs(account))).find((x) => x.id === id);
  return l?.name ?? t("Etiket");
}

// --- labels: saving the list and changing messages --------------------------------------------

/** Stores the whole label list in the account's preferences; the answer becomes the cached value. */
export async function saveLabels(qc: QueryClient, account: string, labels: Label[]): Promise<void> {
  const full = await request<UserPrefs>("PUT", userPrefsPath(account), { labels });
  if (full && typeof full === "object") qc.setQueryData(qk.userPrefs(account), full);
  else void qc.invalidateQueries({ queryKey: qk.userPrefs(account) });
}

/**
 * Adds and removes labels on messages of one folder: cached list items and
 * details change at once and are put back when the service refuses. Every
 * label view of the account is reloaded either way.
 */
export async function applyLabels(qc: QueryClient, account: string, folder: string, uids: number[], add: string[], remove: string[]): Promise<void> {
  if (!uids.length || (!add.length && !remove.length)) return;
  const wanted = new Set(uids);
  const touched = patchLists(qc, account, folder, (items) =>
    items.map((m) => (wanted.has(m.uid) ? { ...m, labels: applyLabelChange(m.labels as string[] | undefined, add, remove) } : m)),
  );
  const details: Array<[readonly unknown[], unknown]> = [];
  for (const uid of uids) {
    const key = qk.message(account, folder, uid);
    const d = qc.getQueryData<{ labels?: string[] }>(key);
    if (!d) continue;
    details.push([key, d]);
    qc.setQueryData(key, { ...d, labels: applyLabelChange(d.labels, add, remove) });
  }
  try {
    await request("POST", `${accPath(account)}/labels`, { folder, uids, add, remove });
  } catch (e) {
    rollback(qc, touched);
    for (const [key, d] of details) qc.setQueryData(key, d);
    throw e;
  } finally {
    void qc.invalidateQueries({ queryKey: [...qk.account(account), "labeled"] });
  }
}

async function deleteLabel(qc: QueryClient, account: string, label: Label, leaveView: () => void): Promise<void> {
  const before = labelsOf(qc.getQueryData<UserPrefs>(qk.userPrefs(account)));
  try {
    await saveLabels(qc, account, before.filter((l) => l.id !== label.id));
  } catch (e) {
    toast.error(errorText(e));
    return;
  }
  leaveView();
  toast.ok(t("Etiket silindi"), {
    action: { label: t("Geri al"), run: () => void saveLabels(qc, account, before).catch((e) => toast.error(errorText(e))) },
  });
}

// --- chips ----------------------------------------------------------------------------------------

export function LabelChip({ label, onRemove }: { label: Label; onRemove?: () => void }) {
  const c = labelColor(label.color);
  return (
    <span className="label-chip" style={{ color: c.text, background: c.background }} title={t("Etiket: {name}", { name: label.name })} data-label={label.id}>
      <span className="label-dot" style={{ background: c.dot }} aria-hidden="true" />
      {label.name}
      {onRemove && (
        <button
          type="button"
          className="label-remove"
          aria-label={t("{name} etiketini kaldır", { name: label.name })}
          title={t("{name} etiketini kaldır", { name: label.name })}
          onClick={(e) => {
            e.stopPropagation();
            onRemove();
          }}
        >
          ×
        </button>
      )}
    </span>
  );
}

/** Up to three chips on a list row, "+n" for the rest. */
export function RowLabels({ account, ids }: { account: string; ids: string[] }) {
  const shown = shownLabels(ids, useLabels(account));
  if (!shown.length) return null;
  return (
    <span className="row-labels">
      {shown.slice(0, 3).map((l) => (
        <LabelChip key={l.id} label={l} />
      ))}
      {shown.length > 3 && <span className="label-more">+{shown.length - 3}</span>}
    </span>
  );
}

export function PaneLabels({ ctx }: { ctx: PaneContext }) {
  const shown = shownLabels(ctx.detail.labels, useLabels(ctx.account));
  if (!shown.length) return null;
  const remove = (l: Label) =>
    void applyLabels(queryClient, ctx.account, ctx.folder, [ctx.uid], [], [l.id]).catch((e) => toast.error(errorText(e)));
  return (
    <div className="pane-labels">
      {shown.map((l) => (
        <LabelChip key={l.id} label={l} onRemove={() => remove(l)} />
      ))}
    </div>
  );
}

// --- dialogs --------------------------------------------------------------------------------------

interface PickerTarget {
  folder: string;
  uid: number;
  labels: string[];
}

type Dialog =
  | { kind: "editor"; account: string; label: Label | null; onCreated?: (l: Label) => void }
  | { kind: "picker"; account: string; targets: PickerTarget[] };

let dialog: Dialog | null = null;
const dialogSubs = new Set<() => void>();
const setDialog = (d: Dialog | null) => {
  dialog = d;
  dialogSubs.forEach((f) => f());
};
let stacked: Dialog | null = null;

export function openLabelEditor(account: string, label: Label | null, onCreated?: (l: Label) => void): void {
  const labels = labelsOf(queryClient.getQueryData<UserPrefs>(qk.userPrefs(account)));
  if (!label && labels.length >= MAX_LABELS) {
    toast.error(t("En çok {n} etiket oluşturulabilir", { n: MAX_LABELS }));
    return;
  }
  setDialog({ kind: "editor", account, label, onCreated });
}

/** The label picker for messages of one account (targets of several accounts are refused). */
export function openLabelPicker(rows: Array<{ account: string; folder: string; uid: number; labels?: string[] }>): void {
  if (!rows.length) return;
  if (new Set(rows.map((r) => r.account)).size > 1) {
    toast.error(t("Etiketler hesaba özeldir; tek bir hesabın postalarını seçin"));
    return;
  }
  setDialog({ kind: "picker", account: rows[0].account, targets: rows.map((r) => ({ folder: r.folder, uid: r.uid, labels: r.labels ?? [] })) });
}

/** The label editor or picker, whichever is open. */
export function LabelDialogs() {
  const d = useSyncExternalStore(
    (f) => {
      dialogSubs.add(f);
      return () => dialogSubs.delete(f);
    },
    () => dialog,
  );
  if (!d) return null;
  if (d.kind === "editor") return <LabelEditor key={d.label?.id ?? "new"} d={d} />;
  return <LabelPicker d={d} />;
}

function LabelEditor({ d }: { d: Extract<Dialog, { kind: "editor" }> }) {
  const labels = useLabels(d.account);
  const [name, setName] = useState(d.label?.name ?? "");
  const [color, setColor] = useState(d.label?.color ?? newLabelColor(labels.length));
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const problem = labelNameProblem(name, labels, d.label?.id ?? null);
  const close = () => {
    setDialog(stacked);
    stacked = null;
  };
  const save = async () => {
    if (problem || busy) return;
    if (!d.label && labels.length >= MAX_LABELS) {
      setError(t("En çok {n} etiket oluşturulabilir", { n: MAX_LABELS }));
      return;
    }
    setBusy(true);
    setError("");
    const next: Label = { id: d.label?.id ?? newLabelId(), name: name.trim(), color };
    try {
      await saveLabels(queryClient, d.account, d.label ? labels.map((l) => (l.id === next.id ? next : l)) : [...labels, next]);
      close();
      if (!d.label) d.onCreated?.(next);
    } catch (e) {
      setError(errorText(e));
      setBusy(false);
    }
  };
  return (
    <FormDialog
      title={d.label ? t("Etiketi düzenle") : t("Yeni etiket")}
      className="label-editor"
      submitLabel={d.label ? t("Kaydet") : t("Oluştur")}
      canSubmit={!problem && !busy}
      onSubmit={() => void save()}
      onClose={close}
    >
      <label className="field">
        <span>{t("Etiket adı")}</span>
        <input autoFocus maxLength={MAX_LABEL_NAME} placeholder={t("Etiket adı")} value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      {name.trim() !== "" && problem && <p className="form-error">{t(problem)}</p>}
      <fieldset className="label-colors">
        <legend>{t("Renk")}</legend>
        {LABEL_COLORS.map((c) => (
          <label key={c.key} className={`swatch${color === c.key ? " chosen" : ""}`} title={t(c.name)}>
            <input type="radio" name="label-color" value={c.key} checked={color === c.key} onChange={() => setColor(c.key)} aria-label={t(c.name)} />
            <span className="label-dot" style={{ background: c.dot }} />
          </label>
        ))}
      </fieldset>
      <div className="label-preview">
        <LabelChip label={{ id: "preview", name: name.trim() || t("Etiket adı"), color }} />
      </div>
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
    </FormDialog>
  );
}

function LabelPicker({ d }: { d: Extract<Dialog, { kind: "picker" }> }) {
  const labels = useLabels(d.account);
  const initial = useMemo(() => {
    const o: Record<string, BoxState> = {};
    for (const l of labels) o[l.id] = boxState(l.id, d.targets.map((x) => x.labels));
    return o;
  }, [labels, d.targets]);
  const [boxes, setBoxes] = useState<Record<string, BoxState>>({});
  const [q, setQ] = useState("");
  const [busy, setBusy] = useState(false);
  useEffect(() => setBoxes((b) => ({ ...initial, ...b })), [initial]);
  const changes = labelChanges(initial, boxes);
  const changed = changes.add.length + changes.remove.length > 0;
  const shown = q ? labels.filter((l) => l.name.toLocaleLowerCase("tr").includes(q.trim().toLocaleLowerCase("tr"))) : labels;
  const close = () => setDialog(null);
  const apply = async () => {
    setBusy(true);
    const byFolder = new Map<string, number[]>();
    for (const x of d.targets) byFolder.set(x.folder, [...(byFolder.get(x.folder) ?? []), x.uid]);
    try {
      for (const [folder, uids] of byFolder) await applyLabels(queryClient, d.account, folder, uids, changes.add, changes.remove);
      close();
    } catch (e) {
      toast.error(errorText(e));
      setBusy(false);
    }
  };
  const newLabel = () => {
    stacked = dialog;
    setDialog({ kind: "editor", account: d.account, label: null, onCreated: (l) => setBoxes((b) => ({ ...b, [l.id]: "on" })) });
  };
  const n = d.targets.length;
  return (
    <FormDialog
      title={n > 1 ? t("{n} postayı etiketle", { n }) : t("Etiketle")}
      className="label-picker"
      submitLabel={t("Uygula")}
      canSubmit={changed && !busy}
      onSubmit={() => void apply()}
      onClose={close}
    >
      {labels.length > 6 && <input className="label-search" placeholder={t("Etiket ara")} aria-label={t("Etiket ara")} value={q} onChange={(e) => setQ(e.target.value)} autoFocus />}
      {labels.length === 0 ? (
        <p className="dialog-text">{t("Henüz etiket yok. Postalarınızı gruplamak için bir etiket oluşturun.")}</p>
      ) : (
        <ul className="label-rows">
          {shown.map((l) => {
            const s = boxes[l.id] ?? "off";
            return (
              <li key={l.id}>
                <label>
                  <input
                    type="checkbox"
                    checked={s === "on"}
                    ref={(el) => {
                      if (el) el.indeterminate = s === "mixed";
                    }}
                    aria-checked={s === "mixed" ? "mixed" : s === "on"}
                    onChange={() => setBoxes((b) => ({ ...b, [l.id]: clickBox(b[l.id] ?? "off") }))}
                  />
                  <LabelChip label={l} />
                </label>
              </li>
            );
          })}
        </ul>
      )}
      <button type="button" className="link-button" disabled={labels.length >= MAX_LABELS} onClick={newLabel}>
        + {t("Yeni etiket")}
      </button>
    </FormDialog>
  );
}

// --- the folder menu's labels ---------------------------------------------------------------------

/** The context menu of a label entry in the folder menu. */
export function labelMenu(at: { x: number; y: number }, account: string, id: string, leaveView: () => void): void {
  const label = labelsOf(queryClient.getQueryData<UserPrefs>(qk.userPrefs(account))).find((l) => l.id === id);
  if (!label) return;
  openMenu(
    at,
    [
      { label: t("Düzenle…"), onSelect: () => openLabelEditor(account, label) },
      { label: t("Sil"), danger: true, onSelect: () => void deleteLabel(queryClient, account, label, leaveView) },
    ],
    label.name,
  );
}
