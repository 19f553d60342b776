// The message list: the middle column of the mail view. It shows a folder,
// all inboxes, the VIP senders' mail, the starred messages, a label's or a
// search, groups conversations, and holds the selection, the header and the
// keys. Its rows (ListRows) and the actions on them (listActions) are parts of
// their own.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { serverNow } from "../core/clock";
import { t } from "../core/i18n";
import { pendingRemoval } from "../core/listCache";
import { markOnce } from "../core/marks";
import { qk } from "../core/query";
import { effectiveLayout, getSettings, updateSettings, useSettings } from "../core/settings";
import { useShell, type View } from "../core/shell";
import { keyHasOwner } from "../core/shortcuts";
import { KEYS, writeText } from "../core/storage";
import { openMenu } from "../core/ui";
import { pendingMarks } from "./actions";
import { mailExtensions } from "./extensions";
import { emptyFolder, markAllRead } from "./folderOps";
import { findFolder, folderLabel, isSnooze, type Folder } from "./folders";
import { buildRows, extendRange, inSelectionMode, keepUnchanged, NO_SELECTION, pruneChecks, rowKey, shortAccountLabels, type Item, type Row, type Selection } from "./listModel";
import { useRowActions } from "./listActions";
import { sortCapability, sortText } from "./listParts";
import { ListRows, type ListRowsHandle, type RowLook } from "./ListRows";
import type { RowHandlers } from "./MessageRow";
import { useSentStates } from "./SentTag";
import { useFolderSource, useLabelSource, useSearchSource, useStarredSource, useUnifiedSource, useVipSource } from "./listSources";
import { labelTitle } from "./labelsUi";
import { labelRows } from "./organiseUi";
import { messageQuery, SORTS, type SortValue } from "./queries";
import { useSavedSearches } from "./savedSearches";
import { FilterButton, FilterPanel, SaveSearchButton, ScopeBar, SearchEmpty, SearchFooter, SearchNotes } from "./SearchControls";
import { bodySearchRuns, MIN_QUERY } from "./searchModel";
import { useListSearch } from "./useListSearch";

type Tab = "all" | "primary" | "news" | "notify";
const TAB_CATEGORY: Record<Tab, string | null> = { all: null, primary: "primary", news: "updates", notify: "notifications" };

/** Keys typed in a field, dialog, menu, compose window or the move picker are not the list's. */
const LIST_KEY_OWNERS = ".compose-window, .move-picker";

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

  // Rows that did not change stay the same objects, so a new page redraws only the new rows.
  const rowsBefore = useRef<ReadonlyMap<string, Row>>(new Map());
  const rows = useMemo(() => {
    const next = keepUnchanged(
      buildRows(src.items as Item[], {
        account,
        folder,
        threads,
        // During a search the service picks the unread ones (unseen=1).
        unreadOnly: unreadOnly && !searching,
        expanded,
        isPending: pendingMarks() > 0 ? (a, f, u) => pendingRemoval.has(qc, a, f, u) : () => false,
      }),
      rowsBefore.current,
    );
    rowsBefore.current = new Map(next.map((r) => [r.key, r]));
    return next;
  }, [src.items, account, folder, threads, unreadOnly, searching, expanded, qc]);

  useEffect(() => setSelection((x) => pruneChecks(x, rows)), [rows]);
  const sentStates = useSentStates(account, rows, isSentFolder);

  const selectedKey = shell.sel ? rowKey(shell.sel.account, shell.sel.folder, shell.sel.uid) : null;
  const selectedIndex = selectedKey ? rows.findIndex((r) => r.key === selectedKey) : -1;
  const mode = inSelectionMode(sel);

  const rowAccounts = useMemo(() => (virtual === "all" ? unifiedIds : [account]), [virtual, unifiedIds, account]);
  const { openRow, targetsOf, clearChecks, rowCtx, act, onRowClick, onRowDouble, toggleCheck, onContext, onDragStart } = useRowActions({
    qc,
    shell,
    account,
    virtual,
    rowAccounts,
    folders,
    rows,
    sel,
    setSelection,
    selectedKey,
    selectedIndex,
    mode,
    lite,
    sentLike,
    afterDelete: s.afterDelete,
  });

  // --- rows and paging --------------------------------------------------------------------

  const scrollRef = useRef<HTMLDivElement | null>(null);
  // Rows shown from cached pages mount with the scroll box, before its ref is set: the box
  // arriving renders the list again, so that the rows' virtualizer finds it and draws them.
  const [, setScrollEl] = useState<HTMLDivElement | null>(null);
  const attachScroll = useCallback((el: HTMLDivElement | null) => {
    scrollRef.current = el;
    setScrollEl(el);
  }, []);
  const rowsHandle = useRef<ListRowsHandle>(null);
  const estimate = lite ? 38 : layout.density === "compact" ? 62 : 86;
  const pagedSource = !searching && (!virtual || virtual === "all" || virtual === "vip");
  // Keep the selected row in view when the keyboard moves it.
  const scrollToIndex = (i: number) => rowsHandle.current?.scrollToIndex(i);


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
      if (keyHasOwner(document.activeElement, LIST_KEY_OWNERS) || keyHasOwner(e.target as Element, LIST_KEY_OWNERS)) return;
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
  // The dates read the clock to the minute, so a redraw of the list need not redraw every row.
  const minute = Math.floor(serverNow() / 60000);
  const now = useMemo(() => new Date(minute * 60000), [minute]);
  const latest = useRef({ act, onDragStart, onRowClick, onRowDouble, onContext, toggleCheck });
  latest.current = { act, onDragStart, onRowClick, onRowDouble, onContext, toggleCheck };
  const on: RowHandlers = useMemo(
    () => ({
      dragStart: (e, r) => latest.current.onDragStart(e, r),
      click: (e, index) => latest.current.onRowClick(e, index),
      double: (r) => latest.current.onRowDouble(r),
      context: (e, r) => latest.current.onContext(e, r),
      toggleCheck: (r) => latest.current.toggleCheck(r),
      toggleThread: (key) =>
        setExpanded((old) => {
          const n = new Set(old);
          if (n.has(key)) n.delete(key);
          else n.add(key);
          return n;
        }),
      archive: (x) => latest.current.act.archive([x]),
      remove: (x) => latest.current.act.remove([x]),
      flag: (x, on) => latest.current.act.flag([x], on),
      seen: (x, on) => latest.current.act.seen([x], on),
    }),
    [],
  );
  const look: RowLook = {
    sentLike,
    lite,
    search: marked,
    selectedKey,
    checked: sel.checked,
    sentStates: isSentFolder ? sentStates : null,
    folderTag: wholeMailbox ? (r) => folderLabel(folders, r.folder) : null,
    accountOf: virtual === "all" ? (r) => shell.accounts.find((a) => a.id === r.account) ?? null : null,
    accountLabel: labels,
    now,
    ctx: rowCtx,
    on,
    folders,
  };
  const fillKey = `${account}|${folder}|${virtual ?? ""}|${category ?? ""}`;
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
      <div className="list-scroll" ref={attachScroll} role="grid" aria-multiselectable="true" aria-label={title} tabIndex={0}>
        {body ?? (
          <ListRows scrollRef={scrollRef} rows={rows} estimate={estimate} look={look} paging={pagedSource ? src : null} fillKey={fillKey} handle={rowsHandle} />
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
