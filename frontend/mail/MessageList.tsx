// The message list: the middle column of the mail view. It shows a folder,
// all inboxes, the VIP senders' mail, the starred messages, a label's or a search, pages through them
// as it scrolls, groups conversations, and carries every action on one or many messages.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useVirtualizer } from "@tanstack/react-virtual";
import { serverNow } from "../core/clock";
import { t } from "../core/i18n";
import { pendingRemoval } from "../core/listCache";
import { markAfterFrame, markOnce } from "../core/marks";
import { qk } from "../core/query";
import { effectiveLayout, getSettings, updateSettings, useSettings } from "../core/settings";
import { useShell, type View } from "../core/shell";
import { KEYS, writeText } from "../core/storage";
import { openMenu, toast, type MenuItem } from "../core/ui";
import { openMessageWindow } from "../core/windows";
import { actionsFor, pendingMarks } from "./actions";
import { messageToolItems } from "./adminTools";
import { mailExtensions, type RowContext } from "./extensions";
import { emptyFolder, markAllRead } from "./folderOps";
import { findFolder, folderLabel, isSnooze, type Folder } from "./folders";
import {
  afterRemove,
  buildRows,
  DRAG_TYPE,
  clickRow,
  extendRange,
  groupTargets,
  inSelectionMode,
  NO_SELECTION,
  pruneChecks,
  rowKey,
  shortAccountLabels,
  type Item,
  type Row,
  type Selection,
} from "./listModel";
import { listBridge } from "./listBridge";
import { sortCapability, sortText } from "./listParts";
import { MessageRow } from "./MessageRow";
import { useSentStates } from "./SentTag";
import { openMovePicker } from "./MovePicker";
import { useFolderSource, useLabelSource, useSearchSource, useStarredSource, useUnifiedSource, useVipSource } from "./listSources";
import { labelTitle } from "./labelsUi";
import { labelRows } from "./organiseUi";
import { messageQuery, SORTS, type SortValue } from "./queries";
import { useSavedSearches } from "./savedSearches";
import { FilterButton, FilterPanel, SaveSearchButton, ScopeBar, SearchEmpty, SearchFooter, SearchNotes } from "./SearchControls";
import { bodySearchRuns, MIN_QUERY } from "./searchModel";
import { useListSearch } from "./useListSearch";

const NEAR_END = 400;
const AUTO_FILL_LIMIT = 5;

type Tab = "all" | "primary" | "news" | "notify";
const TAB_CATEGORY: Record<Tab, string | null> = { all: null, primary: "primary", news: "updates", notify: "notifications" };

export function inEditable(el: Element | null): boolean {
  return !!el?.closest(
    "input, textarea, select, [contenteditable=''], [contenteditable='true'], .compose-window, [role=dialog], [role=alertdialog], [role=menu], .move-picker",
  );
}

/** Starts the actions of a set of rows, grouped by account and folder. */
export function runOnRows(qc: QueryClient, rows: Row[], run: (a: ReturnType<typeof actionsFor>, folder: string, uids: number[]) => Promise<unknown>) {
  return Promise.all(groupTargets(rows).map((g) => run(actionsFor(qc, g.account), g.folder, g.uids)));
}

export function MessageList() {
  markOnce("orvane-list-start");
  const shell = useShell();
  const qc = useQueryClient();
  const s = useSettings();
  const layout = effectiveLayout(s);
  const lite = s.uiMode === "lite";
  const view = shell.view as Extract<View, { kind: "mail" }>;
  const acc = shell.acc;
  const account = acc?.id ?? "";
  const virtual = view.virtual;
  const folder = virtual ? "inbox" : view.folder;
  const folders = shell.folders as Folder[];
  const isInbox = !virtual && folder.toLowerCase() === "inbox";
  const currentFolder = findFolder(folders, folder);

  const [sel, setSelection] = useState<Selection>(NO_SELECTION);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [unreadOnly, setUnreadOnly] = useState(false);
  const [tab, setTab] = useState<Tab>("all");
  const [spinning, setSpinning] = useState(false);

  const showTabs = isInbox && layout.categories;
  const category = showTabs ? TAB_CATEGORY[tab] : null;
  const cap = sortCapability(account);
  const sortParam = !virtual && s.listSort !== "date" && cap !== false ? s.listSort : null;

  const folderSrc = useFolderSource(account, folder, category, sortParam, !!acc && !virtual);
  const unifiedIds = useMemo(() => shell.accounts.filter((a) => !a.needsReauth).map((a) => a.id), [shell.accounts]);
  const unifiedSrc = useUnifiedSource(unifiedIds, virtual === "all");
  const starredSrc = useStarredSource(account, !!acc && virtual === "starred");
  const vipSrc = useVipSource(account, !!acc && virtual === "vip");
  const search = useListSearch({
    account,
    viewKey: `${account}|${folder}|${virtual ?? ""}|${view.label ?? ""}`,
    plainFolder: virtual ? null : view.folder,
    search: shell.search,
    setSearch: shell.setSearch,
    setUnreadOnly,
  });
  const searching = search.active;
  const wholeMailbox = searching && !virtual && s.searchAll;
  const searchSrc = useSearchSource(
    account,
    { folder: wholeMailbox ? null : folder, q: search.q, unseen: unreadOnly, attachments: search.attachments, filters: search.filters },
    !!acc && searching,
    bodySearchRuns(search.q, search.filters, !virtual),
  );
  const marked = searching ? search.q : "";
  const labelSrc = useLabelSource(account, view.label ?? "", !!acc && virtual === "label" && !!view.label);
  const src = searching
    ? searchSrc
    : virtual === "all"
      ? unifiedSrc
      : virtual === "starred"
        ? starredSrc
        : virtual === "vip"
          ? vipSrc
          : virtual === "label"
            ? labelSrc
            : folderSrc;
  const savedCount = useSavedSearches(account).length;

  // Remember whether the service sorts this account's lists.
  const pageSort = folderSrc.lastPage?.sort;
  useEffect(() => {
    if (!account || pageSort === undefined) return;
    writeText(KEYS.sortCapabilityPrefix + account, pageSort === null ? "0" : "1");
  }, [account, pageSort]);
  const canSort = !virtual && (pageSort !== undefined ? pageSort !== null : cap !== false);
  const effectiveSort: SortValue = (pageSort ?? s.listSort) as SortValue;
  const sortOptions = Array.isArray(folderSrc.lastPage?.sortOptions) ? folderSrc.lastPage!.sortOptions! : SORTS;

  const sentLike = !virtual && (shell.folderPath("sent") === folder || shell.folderPath("drafts") === folder || currentFolder?.role === "sent" || currentFolder?.role === "drafts");
  const threads = s.threads && !virtual && !searching;
  const isSentFolder = !virtual && !searching && (shell.folderPath("sent") === folder || currentFolder?.role === "sent");

  const rows = useMemo(
    () =>
      buildRows(src.items as Item[], {
        account,
        folder,
        threads,
        // During a search the service picks the unread ones (unseen=1).
        unreadOnly: unreadOnly && !searching,
        expanded,
        isPending: pendingMarks() > 0 ? (a, f, u) => pendingRemoval.has(qc, a, f, u) : () => false,
      }),
    [src.items, account, folder, threads, unreadOnly, searching, expanded, qc],
  );

  useEffect(() => setSelection((x) => pruneChecks(x, rows)), [rows]);
  const sentStates = useSentStates(account, rows, isSentFolder);

  const selectedKey = shell.sel ? rowKey(shell.sel.account, shell.sel.folder, shell.sel.uid) : null;
  const selectedIndex = selectedKey ? rows.findIndex((r) => r.key === selectedKey) : -1;
  const mode = inSelectionMode(sel);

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
      const next = afterRemove(rows, selectedKey, new Set(targets.map((r) => r.key)), s.afterDelete);
      if (next === undefined) return;
      if (next === null) shell.setSel(null);
      else shell.setSel({ account: next.account, folder: next.folder, uid: next.item.uid });
    },
    [rows, selectedKey, s.afterDelete, shell],
  );

  useEffect(
    () =>
      listBridge.register((keys) => {
        const next = afterRemove(rows, selectedKey, new Set(keys), s.afterDelete);
        if (next === undefined) return;
        shell.setSel(next ? { account: next.account, folder: next.folder, uid: next.item.uid } : null);
      }),
    [rows, selectedKey, s.afterDelete, shell],
  );

  const clearChecks = () => setSelection((x) => ({ ...x, checked: new Set(), mode: false }));
  const rowCtx: RowContext = {
    activeAccount: account,
    virtual,
    leave: (targets) => {
      moveSelectionAway(targets);
      clearChecks();
    },
  };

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

  // --- virtual rows and paging ----------------------------------------------------------

  const scrollRef = useRef<HTMLDivElement>(null);
  const estimate = lite ? 38 : layout.density === "compact" ? 62 : 86;
  const virt = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => estimate,
    overscan: 10,
    getItemKey: (i) => rows[i]?.key ?? i,
  });

  const pagedSource = !searching && (!virtual || virtual === "all" || virtual === "vip");
  const maybeFetchNext = useCallback(() => {
    const el = scrollRef.current;
    if (!el || !pagedSource || !src.hasNext || src.fetchingNext) return;
    if (el.scrollHeight - el.scrollTop - el.clientHeight < NEAR_END) src.fetchNext();
  }, [pagedSource, src]);

  // Fill a viewport that is not yet taller than its content by 400 px, at most five times in a row.
  const autoFill = useRef({ count: 0, height: 0 });
  useEffect(() => {
    autoFill.current = { count: 0, height: 0 };
  }, [account, folder, virtual, category]);
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el || !pagedSource || unreadOnly || !src.hasNext || src.fetchingNext || src.loading) return;
    const h = virt.getTotalSize();
    if (h > autoFill.current.height) autoFill.current = { count: 0, height: h };
    if (h > el.clientHeight + NEAR_END || autoFill.current.count >= AUTO_FILL_LIMIT) return;
    autoFill.current.count++;
    src.fetchNext();
  });

  // Keep the selected row in view when the keyboard moves it.
  const scrollToIndex = (i: number) => virt.scrollToIndex(i, { align: "auto" });

  // --- prefetch the next rows -----------------------------------------------------------

  useEffect(() => {
    const next = selectedIndex >= 0 ? rows.slice(selectedIndex + 1, selectedIndex + 3) : rows.slice(0, 3);
    for (const r of next) {
      if (r.item.draft) continue;
      void qc.prefetchQuery({ ...messageQuery(r.account, r.folder, r.item.uid, 60000), staleTime: 300000 });
    }
  }, [selectedIndex, rows, qc]);

  // --- keyboard ---------------------------------------------------------------------------

  const stateRef = useRef({ rows, sel, selectedIndex, mode, act, openRow, targetsOf, expanded, rowCtx });
  stateRef.current = { rows, sel, selectedIndex, mode, act, openRow, targetsOf, expanded, rowCtx };
  useEffect(() => {
    const h = (e: KeyboardEvent) => {
      if (inEditable(document.activeElement) || inEditable(e.target as Element)) return;
      const x = stateRef.current;
      const ctrl = e.ctrlKey || e.metaKey;
      const k = e.key;
      const sel1 = x.rows[x.selectedIndex];
      const go = (i: number) => {
        const r = x.rows[i];
        if (!r) return;
        x.openRow(r);
        scrollToIndex(i);
      };
      let done = true;
      if ((k === "ArrowDown" || k === "ArrowUp") && e.shiftKey && !ctrl) setSelection(extendRange(x.sel, x.rows, x.selectedIndex, k === "ArrowDown" ? 1 : -1));
      else if ((k === "ArrowDown" || k === "j") && !ctrl && !e.altKey) go(x.selectedIndex < 0 ? 0 : x.selectedIndex + 1);
      else if ((k === "ArrowUp" || k === "k") && !ctrl && !e.altKey) go(x.selectedIndex < 0 ? 0 : x.selectedIndex - 1);
      else if ((k === "ArrowRight" || k === "ArrowLeft") && sel1?.head && scrollRef.current?.contains(document.activeElement)) {
        const key = sel1.head.key;
        setExpanded((old) => {
          const n = new Set(old);
          if (k === "ArrowRight") n.add(key);
          else n.delete(key);
          return n;
        });
      } else if (k === "s" && !ctrl && sel1) x.act.flag([sel1], !sel1.item.flagged);
      else if (k === "Delete" || (k === "#" && !ctrl && !e.altKey && getSettings().singleKeys)) x.act.remove(x.targetsOf());
      else if (k === "e" && !ctrl) x.act.archive(x.targetsOf());
      else if (ctrl && k.toLowerCase() === "q" && sel1) x.act.seen([sel1], !sel1.item.seen);
      else if (ctrl && k.toLowerCase() === "a") setSelection({ ...x.sel, mode: true, checked: new Set(x.rows.map((r) => r.key)) });
      else if (k === "Escape" && x.mode) {
        setSelection({ ...x.sel, mode: false, checked: new Set() });
        e.stopImmediatePropagation();
      } else done = !ctrl && !e.altKey && mailExtensions.handleListKey({ key: k, targets: x.targetsOf(), selected: sel1 ?? null, ctx: x.rowCtx });
      if (done) e.preventDefault();
    };
    addEventListener("keydown", h);
    return () => removeEventListener("keydown", h);
  }, []);

  // --- header -----------------------------------------------------------------------------

  const title = searching
    ? search.q.length >= MIN_QUERY
      ? t("\"{q}\" araması", { q: search.q })
      : t("Arama sonuçları")
    : virtual === "all"
      ? t("Tüm gelen kutuları")
      : virtual === "starred"
        ? t("Yıldızlı")
        : virtual === "vip"
          ? t("VIP")
          : virtual === "label"
            ? labelTitle(qc, account, view.label)
            : folderLabel(folders, folder);

  const refresh = async () => {
    setSpinning(true);
    const started = Date.now();
    await Promise.all([
      src.refetch(),
      qc.invalidateQueries({ queryKey: qk.folders(account) }),
      qc.invalidateQueries({ queryKey: qk.starred(account) }),
      qc.invalidateQueries({ queryKey: ["unified"] }),
    ]).catch(() => {});
    setTimeout(() => setSpinning(false), Math.max(0, 650 - (Date.now() - started)));
  };

  const trashLike = currentFolder?.role === "trash";
  const noFolderOps = !!virtual || searching || !!(currentFolder && isSnooze(currentFolder));
  const moreMenu = (el: HTMLElement) =>
    openMenu(el, [
      { label: mode ? t("Seçimden çık") : t("Seç"), onSelect: () => setSelection((x) => (mode ? { ...x, mode: false, checked: new Set() } : { ...x, mode: true })) },
      { label: t("Tümünü seç"), hint: "Ctrl+A", onSelect: () => setSelection((x) => ({ ...x, mode: true, checked: new Set(rows.map((r) => r.key)) })) },
      {
        label: t("Tümünü okundu işaretle"),
        disabled: !!virtual || searching,
        onSelect: () => void markAllRead(qc, account, currentFolder ?? folder).then(refresh),
      },
      {
        label: trashLike ? t("Çöp Kutusu'nu boşalt") : t("Klasörü boşalt"),
        danger: true,
        disabled: noFolderOps,
        onSelect: () => void emptyFolder(qc, account, currentFolder?.path ?? folder, folderLabel(folders, folder)),
      },
    ]);

  const sortMenu = (el: HTMLElement) =>
    openMenu(
      el,
      [{ label: t("Sırala"), header: true }, ...SORTS.filter((v) => v === "date" || sortOptions.includes(v)).map((v) => ({
        label: sortText(v),
        checked: v === effectiveSort,
        onSelect: () => {
          updateSettings({ listSort: v });
          scrollRef.current?.scrollTo({ top: 0 });
        },
      }))],
      t("Sırala"),
    );

  // --- rendering --------------------------------------------------------------------------

  const labels = useMemo(() => shortAccountLabels(shell.accounts.map((a) => a.email)), [shell.accounts]);
  const now = new Date(serverNow());
  const allChecked = rows.length > 0 && sel.checked.size === rows.length;

  let body: React.ReactNode;
  if (src.loading) {
    body = (
      <div className="list-placeholder" aria-busy="true">
        {Array.from({ length: 8 }, (_, i) => (
          <div key={i} className="row-skeleton" />
        ))}
      </div>
    );
  } else if (src.error && !src.items.length) {
    body = (
      <div className="list-state" role="alert">
        <strong>{t("Postalar yüklenemedi")}</strong>
        <p>{String((src.error as Error)?.message ?? src.error)}</p>
        <button type="button" onClick={() => void refresh()}>
          {t("Tekrar dene")}
        </button>
      </div>
    );
  } else if (!rows.length && searching) {
    body = <SearchEmpty folderName={folderLabel(folders, folder)} wholeMailbox={wholeMailbox} searchAll={virtual ? null : () => updateSettings({ searchAll: true })} />;
  } else if (!rows.length) {
    body =
      unreadOnly && src.items.length && src.hasNext ? (
        <div className="list-state">
          <strong>{t("Yüklenen postalarda okunmamış yok")}</strong>
          <p>{t("Daha eski postalara bakmak için aşağıdan devamını yükleyin.")}</p>
          <button type="button" onClick={src.fetchNext}>
            {t("Daha fazla yükle")}
          </button>
        </div>
      ) : (
        <div className="list-state" data-empty="1">
          {virtual === "vip" ? (
            <>
              <strong>{t("VIP gönderenlerden posta yok")}</strong>
              <p>{t("Ayarlar → VIP gönderenler bölümünden kişi ekleyebilirsiniz.")}</p>
            </>
          ) : (
            <strong>{t("Bu klasör boş")}</strong>
          )}
        </div>
      );
  }

  const rowsShown = !body && rows.length > 0;
  useLayoutEffect(() => {
    if (!rowsShown) return;
    markOnce("orvane-list-rows");
    markAfterFrame("orvane-first-row");
  }, [rowsShown]);

  return (
    <div className={`list${lite ? " lite" : ""}`} data-folder={folder} data-virtual={virtual ?? ""}>
      <div className="list-header">
        <h2 className="list-title" title={title}>
          {title}
        </h2>
        <label className="unread-toggle">
          <input type="checkbox" checked={unreadOnly} onChange={(e) => setUnreadOnly(e.target.checked)} />
          {t("Yalnız okunmamışlar")}
        </label>
        {!virtual && <FilterButton s={search} />}
        {searching && !virtual && !lite && <SaveSearchButton account={account} folder={folder} s={search} unseen={unreadOnly} saved={savedCount} />}
        {canSort && !searching && (
          <button type="button" className="icon-button" title={t("Sırala")} aria-label={t("Sırala")} onClick={(e) => sortMenu(e.currentTarget)}>
            ⇅
          </button>
        )}
        <button type="button" className={`icon-button${spinning ? " spin" : ""}`} title={t("Yenile")} aria-label={t("Yenile")} onClick={() => void refresh()}>
          ⟳
        </button>
        <button type="button" className="icon-button" title={t("Diğer")} aria-label={t("Diğer")} onClick={(e) => moreMenu(e.currentTarget)}>
          ⋯
        </button>
      </div>
      {searching && !virtual && <ScopeBar all={s.searchAll} folderName={folderLabel(folders, folder)} setAll={(on) => updateSettings({ searchAll: on })} />}
      {searching && <SearchNotes bodyRunning={searchSrc.bodyRunning} bodyPartial={searchSrc.bodyPartial} wholePartial={wholeMailbox && searchSrc.partial} />}
      {search.panelOpen && !virtual && <FilterPanel s={search} folderName={folderLabel(folders, folder)} />}
      {showTabs && !searching && (
        <div className="tabs" role="tablist" aria-label={t("Kategoriler")}>
          {(
            [
              ["all", t("Tümü")],
              ["primary", t("Birincil")],
              ["news", t("Bültenler")],
              ["notify", t("Bildirimler")],
            ] as Array<[Tab, string]>
          ).map(([k, text]) => (
            <button key={k} type="button" role="tab" aria-selected={tab === k} onClick={() => { setTab(k); setSelection(NO_SELECTION); }}>
              {text}
            </button>
          ))}
        </div>
      )}
      {mode && (
        <div className="selection-bar">
          <input
            type="checkbox"
            title={allChecked ? t("Hiçbirini seçme") : t("Tümünü seç")}
            aria-label={allChecked ? t("Hiçbirini seçme") : t("Tümünü seç")}
            checked={allChecked}
            ref={(el) => {
              if (el) el.indeterminate = sel.checked.size > 0 && !allChecked;
            }}
            onChange={() => setSelection((x) => ({ ...x, checked: allChecked ? new Set() : new Set(rows.map((r) => r.key)) }))}
          />
          <span>{sel.checked.size ? t("{n} seçili", { n: sel.checked.size }) : t("Seçmek için postalara tıklayın")}</span>
          {sel.checked.size > 0 && (
            <>
              <button type="button" onClick={() => act.seen(targetsOf(), true)}>{t("Okundu")}</button>
              <button type="button" onClick={() => act.seen(targetsOf(), false)}>{t("Okunmadı")}</button>
              <button type="button" onClick={() => act.flag(targetsOf(), true)}>{t("Yıldızla")}</button>
              {!lite && <button type="button" onClick={() => labelRows(targetsOf())}>{t("Etiketle")}</button>}
              <button type="button" onClick={() => act.archive(targetsOf())}>{t("Arşivle")}</button>
              <button type="button" onClick={(e) => act.move(targetsOf(), e.currentTarget)}>{t("Taşı")}</button>
              <button type="button" className="danger" onClick={() => act.remove(targetsOf())}>{t("Sil")}</button>
            </>
          )}
          <button type="button" onClick={clearChecks}>{t("Seçimden çık (Esc)")}</button>
        </div>
      )}
      {lite && (
        <div className="list-columns" aria-hidden="true">
          <span>{sentLike ? t("Kime") : t("Kimden")}</span>
          <span>{t("Konu")}</span>
          <span>{t("Tarih")}</span>
        </div>
      )}
      <div className="list-scroll" ref={scrollRef} onScroll={maybeFetchNext} role="grid" aria-multiselectable="true" aria-label={title} tabIndex={0}>
        {body ?? (
          <div role="rowgroup" style={{ height: virt.getTotalSize(), position: "relative" }}>
            {virt.getVirtualItems().map((v) => {
              const r = rows[v.index];
              return (
                <MessageRow
                  key={v.key}
                  row={r}
                  index={v.index}
                  start={v.start}
                  measure={virt.measureElement}
                  sentLike={sentLike}
                  lite={lite}
                  search={marked}
                  folderTag={wholeMailbox ? folderLabel(folders, r.folder) : null}
                  selected={r.key === selectedKey}
                  checked={sel.checked.has(r.key)}
                  sentState={isSentFolder ? sentStates.get(r.item.uid) : undefined}
                  account={virtual === "all" ? shell.accounts.find((a) => a.id === r.account) ?? null : null}
                  accountLabel={labels}
                  now={now}
                  ctx={rowCtx}
                  on={{
                    dragStart: onDragStart,
                    click: onRowClick,
                    double: onRowDouble,
                    context: onContext,
                    toggleCheck,
                    toggleThread: (key) =>
                      setExpanded((old) => {
                        const n = new Set(old);
                        if (n.has(key)) n.delete(key);
                        else n.add(key);
                        return n;
                      }),
                    archive: (x) => act.archive([x]),
                    remove: (x) => act.remove([x]),
                    flag: (x, on) => act.flag([x], on),
                    seen: (x, on) => act.seen([x], on),
                  }}
                />
              );
            })}
          </div>
        )}
        {!body && pagedSource && (src.fetchingNext ? (
          <div className="list-more" role="row">
            <div role="gridcell">{t("Yükleniyor…")}</div>
          </div>
        ) : src.hasNext ? (
          <div className="list-more" role="row">
            <div role="gridcell">
              <button type="button" onClick={src.fetchNext}>
                {t("Daha fazla yükle")}
              </button>
            </div>
          </div>
        ) : null)}
        {!body && searching && !wholeMailbox && !virtual && (
          <div role="row">
            <div role="gridcell">
              <SearchFooter searchAll={() => updateSettings({ searchAll: true })} />
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
