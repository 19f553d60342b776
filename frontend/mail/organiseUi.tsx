// Organising mail on the screen: VIP senders, snoozing, muted conversations
// and labels. This module plugs its menu items, row parts, pane sections and
// keys into the mail screen (extensions.ts) when it loads, and renders its
// dialogs from <OrganiseHost/>. The decisions are in organise.ts.

import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { useQuery, type QueryClient } from "@tanstack/react-query";
import { errorText, get, request } from "../core/api";
import { serverNow } from "../core/clock";
import { formatShortDate, formatTime, getDatePrefs, weekdayShort } from "../core/datetime";
import { t } from "../core/i18n";
import { patchLists, rollback } from "../core/listCache";
import { userPrefsPath, userPrefsQuery, type UserPrefs } from "../core/prefsSync";
import { qk, queryClient } from "../core/query";
import { getSettings } from "../core/settings";
import type { Account } from "../core/shell";
import { FormDialog, openMenu, toast, type MenuItem } from "../core/ui";
import { actionsFor } from "./actions";
import { mailExtensions, type PaneContext, type RowContext } from "./extensions";
import { isSnooze, type Folder } from "./folders";
import { listBridge } from "./listBridge";
import type { Row } from "./listModel";
import { isVip } from "./live";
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
  mutedEntryOf,
  newLabelColor,
  newLabelId,
  shownLabels,
  snoozePresets,
  type BoxState,
  type Label,
} from "./organise";
import { accPath, mutedQuery, vipEntries, vipQuery } from "./queries";
import "./organise.css";

// --- shared reads -----------------------------------------------------------------------------

function accountOf(id: string): Account | undefined {
  const l = queryClient.getQueryData<Account[]>(qk.accounts());
  return Array.isArray(l) ? l.find((a) => a.id === id) : undefined;
}

function foldersOf(account: string): Folder[] {
  const d = queryClient.getQueryData<unknown>(qk.folders(account));
  return Array.isArray(d) ? (d as Folder[]) : [];
}

const lite = () => getSettings().uiMode === "lite";

function useLabels(account: string): Label[] {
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
function RowLabels({ account, ids }: { account: string; ids: string[] }) {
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

function PaneLabels({ ctx }: { ctx: PaneContext }) {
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

// --- VIP ------------------------------------------------------------------------------------------

function useVipList(account: string): string[] {
  const q = useQuery({ ...vipQuery(account), enabled: !!account });
  return useMemo(() => vipEntries(q.data), [q.data]);
}

function VipTag({ account, address }: { account: string; address: string | null | undefined }) {
  const vip = useVipList(account);
  if (!isVip(address, vip)) return null;
  return <span className="tag vip-tag">{t("VIP")}</span>;
}

/** Adds an address to the VIP list or takes it off, then reloads the list. */
export async function setVip(qc: QueryClient, account: string, address: string, on: boolean): Promise<void> {
  const a = address.trim().toLowerCase();
  try {
    if (on) await request("POST", `${accPath(account)}/vip`, { address: a });
    else await request("DELETE", `${accPath(account)}/vip?address=${encodeURIComponent(a)}`);
    toast.ok(on ? t("VIP gönderenlere eklendi") : t("VIP'den çıkarıldı"));
  } catch (e) {
    toast.error(errorText(e));
  } finally {
    void qc.invalidateQueries({ queryKey: qk.vip(account) });
  }
}

/** The VIP view's unread count, fetched again whenever the inbox's unread count changes. */
export function useVipUnread(account: string, inboxUnread: number, enabled: boolean): number {
  const vip = useVipList(enabled ? account : "");
  const q = useQuery({
    queryKey: qk.vipUnread(account, inboxUnread),
    queryFn: () => get<{ unread?: number }>(`${accPath(account)}/vip/unread`, { timeoutMs: 60000 }),
    enabled: enabled && !!account && vip.length > 0,
    placeholderData: (prev) => prev,
  });
  return vip.length > 0 && typeof q.data?.unread === "number" ? q.data.unread : 0;
}

// --- snooze ---------------------------------------------------------------------------------------

/** "Pzt 09.03 09:00": the snooze toast's time. */
export function snoozeWhen(at: number): string {
  const d = new Date(at);
  return `${weekdayShort(d)} ${formatShortDate(d)} ${formatTime(d)}`;
}

/** The snooze menu, headed "Şu zamana kadar ertele", with its times as they stand now. */
export function openSnoozeMenu(at: HTMLElement | { x: number; y: number }, run: (until: number) => void): void {
  const items: MenuItem[] = [
    { label: t("Şu zamana kadar ertele"), header: true },
    ...snoozePresets(serverNow(), getDatePrefs().timeZone).map((p) => ({ label: t(p.label), hint: p.hint, onSelect: () => run(p.at) })),
  ];
  openMenu(at, items, t("Ertele"));
}

/** The snooze button of a row and of the pane: the menu, then the selection moves on and the message goes. */
function SnoozeButton({ account, folder, uid, leave }: { account: string; folder: string; uid: number; leave?: () => void }) {
  return (
    <button
      type="button"
      title={t("Ertele")}
      aria-label={t("Ertele")}
      onClick={(e) =>
        openSnoozeMenu(e.currentTarget, (until) => {
          leave?.();
          void actionsFor(queryClient, account).snooze(folder, uid, until, snoozeWhen(until));
        })
      }
    >
      ◔
    </button>
  );
}

// --- mute -----------------------------------------------------------------------------------------

const rulesAllowed = (account: string) => accountOf(account)?.filtersBlocked !== true;

/** Reloads what muting changes: the muted list, the rules, every list of the account and all inboxes. */
function afterMute(qc: QueryClient, account: string) {
  void qc.invalidateQueries({ queryKey: qk.muted(account) });
  void qc.invalidateQueries({ queryKey: qk.filters(account) });
  void qc.invalidateQueries({ queryKey: [...qk.account(account), "list"] });
  void qc.invalidateQueries({ queryKey: [...qk.account(account), "labeled"] });
  void qc.invalidateQueries({ queryKey: qk.starred(account) });
  void qc.invalidateQueries({ queryKey: ["unified"] });
  void qc.invalidateQueries({ queryKey: qk.folders(account) });
}

export async function muteConversation(qc: QueryClient, account: string, folder: string, uid: number, leave?: () => void): Promise<void> {
  try {
    const r = await request<{ moved?: number }>("POST", `${accPath(account)}/mute`, { folder, uid }, { timeoutMs: 90000 });
    const n = typeof r?.moved === "number" ? r.moved : 0;
    if (n > 0 && folder.toLowerCase() === "inbox") leave?.();
    toast.ok(
      n > 0
        ? t("Konuşma sessize alındı; {n} posta Arşiv'e taşındı. Yeni yanıtlar da doğrudan Arşiv'e gidecek.", { n })
        : t("Konuşma sessize alındı. Yeni yanıtlar doğrudan Arşiv'e gidecek."),
    );
  } catch (e) {
    toast.error(errorText(e));
  } finally {
    afterMute(qc, account);
  }
}

export async function unmuteConversation(qc: QueryClient, account: string, name: string): Promise<void> {
  try {
    await request("DELETE", `${accPath(account)}/mute?name=${encodeURIComponent(name)}`, undefined, { timeoutMs: 60000 });
    toast.ok(t("Konuşmanın sesi açıldı; yeni yanıtlar yine gelen kutusuna gelecek."));
  } catch (e) {
    toast.error(errorText(e));
  } finally {
    afterMute(qc, account);
  }
}

function mutedCache(account: string) {
  return queryClient.getQueryData<{ muted?: Array<{ name: string; ids: string[] }>; supported?: boolean }>(qk.muted(account));
}

function MutedBanner({ ctx }: { ctx: PaneContext }) {
  const q = useQuery({ ...mutedQuery(ctx.account), enabled: rulesAllowed(ctx.account) });
  const entry = q.data?.supported === false ? null : mutedEntryOf(ctx.detail, q.data?.muted);
  if (!entry) return null;
  return (
    <div className="banner" role="note" data-banner="muted">
      <strong>{t("Bu konuşma sessizde.")}</strong> {t("Yeni yanıtlar gelen kutusuna düşmez, doğrudan Arşiv'e gider ve bildirim gelmez.")}
      <button type="button" onClick={() => void unmuteConversation(queryClient, ctx.account, entry.name)}>
        {t("Sesini aç")}
      </button>
    </div>
  );
}

/** Whether a row's message may be muted: one message outside Sent and Drafts, rules allowed, muting supported. */
function canMute(account: string, folder: string, draft: boolean): boolean {
  if (lite() || draft || !rulesAllowed(account) || mutedCache(account)?.supported === false) return false;
  const actions = actionsFor(queryClient, account);
  return !actions.isRole(folder, "sent") && !actions.isRole(folder, "drafts");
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

/** The dialogs of labels; it also keeps the active account's muted list at hand for the menus. */
export function OrganiseHost({ account }: { account: string }) {
  useQuery({ ...mutedQuery(account), enabled: !!account && !lite() && rulesAllowed(account) });
  useVipList(account);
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

// --- plugging into the mail screen ----------------------------------------------------------------

const rowTarget = (r: Row) => ({ account: r.account, folder: r.folder, uid: r.item.uid, labels: r.item.labels ?? [] });

/** The label picker for list rows. */
export function labelRows(rows: Row[]): void {
  openLabelPicker(rows.map(rowTarget));
}

const inSnoozeFolder = (account: string, folder: string) => foldersOf(account).some((f) => f.path === folder && isSnooze(f));

function register() {
  mailExtensions.rowMenu((rows) => {
    if (lite() || !rows.length) return [];
    const items: MenuItem[] = [{ label: t("Etiketle…"), hint: "L", onSelect: () => labelRows(rows) }];
    const one = rows.length === 1 ? rows[0] : null;
    if (one && canMute(one.account, one.folder, !!one.item.draft))
      items.push({
        label: t("Konuşmayı sessize al"),
        hint: "M",
        onSelect: () => void muteConversation(queryClient, one.account, one.folder, one.item.uid, () => listBridge.moveSelectionAway([one.key])),
      });
    return items;
  });

  mailExtensions.paneMenu((ctx) => {
    const items: MenuItem[] = [];
    if (!lite()) items.push({ label: t("Etiketle…"), hint: "L", onSelect: () => openLabelPicker([{ account: ctx.account, folder: ctx.folder, uid: ctx.uid, labels: ctx.detail.labels }]) });
    if (canMute(ctx.account, ctx.folder, !!ctx.detail.draft)) {
      const entry = mutedEntryOf(ctx.detail, mutedCache(ctx.account)?.muted);
      items.push(
        entry
          ? { label: t("Konuşmanın sesini aç"), onSelect: () => void unmuteConversation(queryClient, ctx.account, entry.name) }
          : { label: t("Konuşmayı sessize al"), hint: "M", onSelect: () => void muteConversation(queryClient, ctx.account, ctx.folder, ctx.uid, ctx.leave) },
      );
    }
    const sender = ctx.detail.from?.address ?? "";
    const vip = isVip(sender, vipEntries(queryClient.getQueryData(qk.vip(ctx.account))));
    items.push({
      label: vip ? t("VIP'den çıkar") : t("Göndereni VIP yap"),
      disabled: !sender,
      onSelect: () => void setVip(queryClient, ctx.account, sender, !vip),
    });
    return items;
  });

  mailExtensions.rowPart("subject", (r: Row, ctx: RowContext) =>
    r.item.labels?.length && (ctx.virtual !== "all" || r.account === ctx.activeAccount) ? (
      <RowLabels key="labels" account={r.account} ids={r.item.labels} />
    ) : null,
  );
  mailExtensions.rowPart("tags", (r: Row) => <VipTag key="vip" account={r.account} address={r.item.from?.address} />);
  mailExtensions.rowPart("buttons", (r: Row, ctx: RowContext) =>
    lite() || r.item.draft || inSnoozeFolder(r.account, r.folder) ? null : (
      <SnoozeButton key="snooze" account={r.account} folder={r.folder} uid={r.item.uid} leave={() => ctx.leave([r])} />
    ),
  );

  mailExtensions.listKey(({ key, targets, selected, ctx }) => {
    if (lite()) return false;
    if (key === "l" && targets.length) {
      labelRows(targets);
      return true;
    }
    if (key === "m" && selected && targets.length === 1 && targets[0] === selected && canMute(selected.account, selected.folder, !!selected.item.draft)) {
      void muteConversation(queryClient, selected.account, selected.folder, selected.item.uid, () => ctx.leave([selected]));
      return true;
    }
    return false;
  });

  mailExtensions.section("header", (ctx) => <PaneLabels key="labels" ctx={ctx} />);
  mailExtensions.section("sender", (ctx) => <VipTag key="vip" account={ctx.account} address={ctx.detail.from?.address} />);
  mailExtensions.section("banner", (ctx) => (rulesAllowed(ctx.account) ? <MutedBanner key="muted" ctx={ctx} /> : null));
  mailExtensions.section("toolbar", (ctx) =>
    lite() || ctx.detail.draft || inSnoozeFolder(ctx.account, ctx.folder) ? null : (
      <SnoozeButton key="snooze" account={ctx.account} folder={ctx.folder} uid={ctx.uid} leave={ctx.leave} />
    ),
  );
}

register();
