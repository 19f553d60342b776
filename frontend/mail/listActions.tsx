// The message list's actions on its rows: opening, the targets of an action,
// the actions with the after-remove rule, clicks, the context menu and
// dragging rows onto a folder.

import { useCallback, useEffect, useMemo, useRef } from "react";
import type { QueryClient } from "@tanstack/react-query";
import { t } from "../core/i18n";
import type { Settings } from "../core/settings";
import type { Shell } from "../core/shell";
import { openMenu, toast, type MenuItem } from "../core/ui";
import { openMessageWindow } from "../core/windows";
import { actionsFor } from "./actions";
import { messageToolItems } from "./adminTools";
import { mailExtensions, type RowContext } from "./extensions";
import { findFolder, folderLabel, type Folder } from "./folders";
import { afterRemove, clickRow, DRAG_TYPE, groupTargets, type Row, type Selection } from "./listModel";
import { listBridge } from "./listBridge";
import { openMovePicker } from "./MovePicker";
import { messageQuery } from "./queries";

/** Starts the actions of a set of rows, grouped by account and folder. */
function runOnRows(qc: QueryClient, rows: Row[], run: (a: ReturnType<typeof actionsFor>, folder: string, uids: number[]) => Promise<unknown>) {
  return Promise.all(groupTargets(rows).map((g) => run(actionsFor(qc, g.account), g.folder, g.uids)));
}

export interface ListState {
  qc: QueryClient;
  shell: Shell;
  account: string;
  virtual: string | undefined;
  /** The accounts the rows are of. */
  rowAccounts: readonly string[];
  folders: Folder[];
  rows: Row[];
  sel: Selection;
  setSelection: React.Dispatch<React.SetStateAction<Selection>>;
  selectedKey: string | null;
  selectedIndex: number;
  mode: boolean;
  lite: boolean;
  sentLike: boolean;
  afterDelete: Settings["afterDelete"];
}

/** The list's actions and event handlers over its current rows and selection. */
export function useRowActions({ qc, shell, account, virtual, rowAccounts, folders, rows, sel, setSelection, selectedKey, selectedIndex, mode, lite, sentLike, afterDelete }: ListState) {
  // --- opening and targets ---------------------------------------------------------------

  const openRow = useCallback(
    (r: Row) => {
      const draftsPath = shell.folderPath("drafts");
      if (r.folder === draftsPath || findFolder(folders, r.folder)?.role === "drafts") {
        void qc
          .fetchQuery(messageQuery(r.account, r.folder, r.item.uid, 60000))
          .then((d) => shell.openCompose({ account: r.account, mode: "draft", uid: r.item.uid, draft: d, bcc: (d.bcc ?? []).map((a) => a.address ?? "").filter(Boolean) }))
          .catch((e) => toast.error(String((e as Error)?.message ?? e)));
        return;
      }
      shell.setSel({ account: r.account, folder: r.folder, uid: r.item.uid });
    },
    [shell, folders, qc],
  );

  const targetsOf = useCallback(
    (acted?: Row): Row[] => {
      const checked = rows.filter((r) => sel.checked.has(r.key));
      if (checked.length) return checked;
      if (acted) return [acted];
      const r = rows[selectedIndex];
      return r ? [r] : [];
    },
    [rows, sel.checked, selectedIndex],
  );

  /** Moves the selection by the after-remove rule (before the request goes out). */
  const moveSelectionAway = useCallback(
    (targets: Row[]) => {
      const next = afterRemove(rows, selectedKey, new Set(targets.map((r) => r.key)), afterDelete);
      if (next === undefined) return;
      if (next === null) shell.setSel(null);
      else shell.setSel({ account: next.account, folder: next.folder, uid: next.item.uid });
    },
    [rows, selectedKey, afterDelete, shell],
  );

  useEffect(
    () =>
      listBridge.register((keys) => {
        const next = afterRemove(rows, selectedKey, new Set(keys), afterDelete);
        if (next === undefined) return;
        shell.setSel(next ? { account: next.account, folder: next.folder, uid: next.item.uid } : null);
      }),
    [rows, selectedKey, afterDelete, shell],
  );

  const clearChecks = useCallback(() => setSelection((x) => ({ ...x, checked: new Set(), mode: false })), [setSelection]);
  // The same context for every render, so the rows need not redraw for it.
  const leave = useRef<(targets: Row[]) => void>(() => {});
  leave.current = (targets) => {
    moveSelectionAway(targets);
    clearChecks();
  };
  const data = mailExtensions.useRowData(rowAccounts);
  const rowCtx: RowContext = useMemo(() => ({ activeAccount: account, virtual, leave: (targets) => leave.current(targets), data }), [account, virtual, data]);

  const act = {
    remove(targets: Row[]) {
      if (!targets.length) return;
      moveSelectionAway(targets);
      clearChecks();
      void runOnRows(qc, targets, (a, f, u) => a.remove(f, u));
    },
    archive(targets: Row[]) {
      if (!targets.length) return;
      moveSelectionAway(targets);
      clearChecks();
      void runOnRows(qc, targets, (a, f, u) => a.archive(f, u));
    },
    seen(targets: Row[], on: boolean) {
      void runOnRows(qc, targets, (a, f, u) => a.setSeen(f, u, on));
    },
    flag(targets: Row[], on: boolean) {
      void runOnRows(qc, targets, (a, f, u) => a.setFlag(f, u, on));
    },
    spam(targets: Row[]) {
      if (!targets.length) return;
      moveSelectionAway(targets);
      clearChecks();
      void runOnRows(qc, targets, (a, f, u) => a.spam(f, u, "spam", false));
    },
    move(targets: Row[], at: HTMLElement | { x: number; y: number }) {
      if (!targets.length) return;
      if (targets.some((r) => r.account !== account)) {
        toast.error(t("Başka hesaptaki postayı taşımak için o hesaba geçin"));
        return;
      }
      openMovePicker(at, {
        folders,
        sources: [...new Set(targets.map((r) => r.folder))],
        lite,
        onPick: (f) => {
          const moving = targets.filter((r) => r.folder !== f.path && !(f.role === "inbox" && r.folder.toLowerCase() === "inbox"));
          moveSelectionAway(moving);
          clearChecks();
          void runOnRows(qc, moving, (a, from, u) => a.moveTo(from, u, f.path, folderLabel(folders, f.path)));
        },
      });
    },
  };

  // --- clicks ---------------------------------------------------------------------------

  const onRowClick = (e: React.MouseEvent, index: number) => {
    const r = clickRow(sel, rows, index, { ctrl: e.ctrlKey || e.metaKey, shift: e.shiftKey });
    setSelection(r.sel);
    if (r.open) openRow(r.open);
  };

  const onRowDouble = (r: Row) => {
    if (r.item.draft || findFolder(folders, r.folder)?.role === "drafts") return;
    void openMessageWindow({ account: r.account, folder: r.folder, uid: r.item.uid });
  };

  const toggleCheck = (r: Row) =>
    setSelection((x) => {
      const next = new Set(x.checked);
      if (next.has(r.key)) next.delete(r.key);
      else next.add(r.key);
      return { ...x, checked: next };
    });

  const onContext = (e: React.MouseEvent, r: Row) => {
    e.preventDefault();
    let checked = sel.checked;
    if (!checked.has(r.key)) {
      checked = mode ? new Set([...checked, r.key]) : new Set();
      setSelection((x) => ({ ...x, checked }));
    }
    const targets = checked.size ? rows.filter((x) => checked.has(x.key)) : [r];
    openMenu({ x: e.clientX, y: e.clientY }, rowMenu(targets, { x: e.clientX, y: e.clientY }));
  };

  const rowMenu = (targets: Row[], at: { x: number; y: number }): MenuItem[] => {
    const one = targets.length === 1 ? targets[0] : null;
    const items: MenuItem[] = [];
    if (one) {
      const compose = (mode: string) => () =>
        void qc
          .fetchQuery(messageQuery(one.account, one.folder, one.item.uid, 60000))
          .then((d) => shell.openCompose({ account: one.account, mode, source: { folder: one.folder, uid: one.item.uid }, detail: d }))
          .catch((err) => toast.error(String((err as Error)?.message ?? err)));
      items.push({ label: t("Yanıtla"), onSelect: compose("reply") }, { label: t("İlet"), onSelect: compose("forward") });
      if (!lite) {
        items.push({ label: t("Ek olarak ilet"), onSelect: compose("forwardAttachment") });
        if (!one.item.draft) items.push({ label: t("Yeni pencerede aç"), onSelect: () => onRowDouble(one) });
        if (sentLike && findFolder(folders, one.folder)?.role === "sent") items.push({ label: t("Düzenleyip yeniden gönder"), onSelect: compose("resend") });
      }
    } else items.push({ label: t("{n} seçili posta", { n: targets.length }), header: true });
    const anyUnread = targets.some((r) => !r.item.seen);
    const anyRead = targets.some((r) => r.item.seen);
    if (one) items.push({ label: one.item.seen ? t("Okunmadı işaretle") : t("Okundu işaretle"), hint: "Ctrl+Q", onSelect: () => act.seen(targets, !one.item.seen) });
    else {
      if (anyUnread) items.push({ label: t("Okundu işaretle"), hint: "Ctrl+Q", onSelect: () => act.seen(targets, true) });
      if (anyRead) items.push({ label: t("Okunmadı işaretle"), hint: "Ctrl+Q", onSelect: () => act.seen(targets, false) });
    }
    const anyFlag = targets.some((r) => r.item.flagged);
    const anyUnflag = targets.some((r) => !r.item.flagged);
    if (one) items.push({ label: one.item.flagged ? t("Yıldızı kaldır") : t("Yıldızla"), onSelect: () => act.flag(targets, !one.item.flagged) });
    else {
      if (anyUnflag) items.push({ label: t("Yıldızla"), onSelect: () => act.flag(targets, true) });
      if (anyFlag) items.push({ label: t("Yıldızı kaldır"), onSelect: () => act.flag(targets, false) });
    }
    if (one && !lite && !one.item.draft)
      items.push(...messageToolItems({ account: one.account, folder: one.folder, role: findFolder(folders, one.folder)?.role, uid: one.item.uid, from: one.item.from, subject: one.item.subject ?? "" }));
    items.push(...mailExtensions.rowMenuItems(targets));
    items.push(
      { label: t("Arşivle"), hint: "E", onSelect: () => act.archive(targets) },
      { label: t("Taşı…"), onSelect: () => act.move(targets, at) },
      { label: t("Sil"), hint: "Del", onSelect: () => act.remove(targets) },
      { label: t("Spam olarak bildir"), onSelect: () => act.spam(targets) },
    );
    if (targets.length > 1) items.push({ label: t("Seçimi kaldır"), onSelect: clearChecks });
    return items;
  };

  // --- drag -------------------------------------------------------------------------------

  const onDragStart = (e: React.DragEvent, r: Row) => {
    const targets = sel.checked.has(r.key) ? targets0(r) : [r];
    const groups = groupTargets(targets);
    if (groups.length !== 1 || groups[0].account !== account) {
      e.preventDefault();
      return;
    }
    const n = groups[0].uids.length;
    e.dataTransfer.setData(DRAG_TYPE, JSON.stringify({ acc: account, folder: groups[0].folder, uids: groups[0].uids }));
    e.dataTransfer.setData("text/plain", t("{n} posta", { n }));
    e.dataTransfer.effectAllowed = "move";
    const ghost = document.createElement("div");
    ghost.className = "drag-ghost";
    ghost.textContent = t("{n} posta", { n }) + (n === 1 && r.item.subject ? ` · ${r.item.subject}` : "");
    document.body.appendChild(ghost);
    e.dataTransfer.setDragImage(ghost, -14, -10);
    setTimeout(() => ghost.remove(), 0);
  };
  const targets0 = (r: Row) => {
    const checked = rows.filter((x) => sel.checked.has(x.key));
    return checked.length ? checked : [r];
  };

  return { openRow, targetsOf, clearChecks, rowCtx, act, onRowClick, onRowDouble, toggleCheck, onContext, onDragStart };
}
