// The folder menu: special folders, favourites, the user's folder tree,
// labels, saved searches, the storage meter and the folder operations of its
// context menu.
// Messages dragged from the list can be dropped on any folder entry.

import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText } from "../core/api";
import { formatSize } from "../core/datetime";
import { t } from "../core/i18n";
import { updateSettings, useSettings } from "../core/settings";
import { INBOX_VIEW, useShell, type View } from "../core/shell";
import { followPointer, FormDialog, openMenu, type MenuItem } from "../core/ui";
import { folderToolItems } from "./adminTools";
import { actionsFor } from "./actions";
import { createFolder, deleteFolder, emptyFolder, markAllRead, renameFolder, toggleFavourite } from "./folderOps";
import {
  displayName,
  favouriteFolders,
  favouritesUnread,
  folderTree,
  isSnooze,
  storageMeter,
  userFolders,
  type Folder,
} from "./folders";
import { DRAG_TYPE } from "./listModel";
import { sentAlertsQuery, storageQuery } from "./queries";
import { useSavedSearchEntries } from "./savedSearchNav";
import { userPrefsQuery } from "../core/prefsSync";
import { scheduledQuery } from "../core/scheduled";
import { labelColor, labelsOf, MAX_LABELS } from "./organise";
import { labelMenu, openLabelEditor } from "./labelsUi";
import { useVipUnread } from "./organiseUi";
import { normaliseAlerts } from "./sentAlerts";

const ICONS: Record<string, string> = { inbox: "✉", drafts: "✎", sent: "➤", archive: "▤", junk: "⚠", trash: "✕" };
const EXPAND_ON_DRAG_MS = 700;

type SectionKey = "favs" | "other" | "folders" | "labels" | "saved";

interface Entry {
  key: string;
  label: string;
  icon: string;
  go?: View;
  count?: number;
  countStyle?: "unread" | "total" | "error";
  countTitle?: string;
  folder?: Folder;
  iconColor?: string;
  depth?: number;
  tree?: { hasChildren: boolean; collapsed: boolean; toggle: () => void };
  /** Entries that are not views (saved searches) open themselves. */
  onOpen?: () => void;
  /** The context menu of an entry that is not a folder (a label, a saved search). */
  onMenu?: (at: { x: number; y: number }) => void;
  title?: string;
}

/** Moves the focus from one entry of the menu to the next, previous, first or last; false for other keys. */
function moveInTree(from: HTMLElement, key: string): boolean {
  const nav = from.closest("nav");
  if (!nav) return false;
  const items = [...nav.querySelectorAll<HTMLElement>('[role="treeitem"]')];
  const i = items.indexOf(from);
  const to = key === "ArrowDown" ? items[i + 1] : key === "ArrowUp" ? items[i - 1] : key === "Home" ? items[0] : key === "End" ? items.at(-1) : undefined;
  if (key !== "ArrowDown" && key !== "ArrowUp" && key !== "Home" && key !== "End") return false;
  to?.focus();
  return true;
}

function sameEntry(view: View, go: View): boolean {
  if (view.kind !== "mail" || go.kind !== "mail") return view.kind === go.kind;
  if ((view.virtual ?? null) !== (go.virtual ?? null)) return false;
  if (go.virtual) return go.virtual !== "label" || view.label === go.label;
  return view.folder.toLowerCase() === "inbox" ? go.folder.toLowerCase() === "inbox" : view.folder === go.folder;
}

// --- the name dialog of create and rename -------------------------------------------------------

export interface NameAsk {
  title: string;
  /** The field's label; "Klasör adı" unless given. */
  label?: string;
  initial: string;
  save: (name: string) => Promise<void>;
}

let askName: ((a: NameAsk) => void) | null = null;

/** Asks for a name in the menu's name dialog (a service error stays in the dialog). */
export function askForName(a: NameAsk): void {
  askName?.(a);
}

function NameDialog({ ask, close }: { ask: NameAsk; close: () => void }) {
  const [name, setName] = useState(ask.initial);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    if (!name.trim() || busy) return;
    setBusy(true);
    setError("");
    try {
      await ask.save(name);
      close();
    } catch (e) {
      setError(errorText(e));
      setBusy(false);
    }
  };
  return (
    <FormDialog title={ask.title} submitLabel={t("Kaydet")} canSubmit={!!name.trim() && !busy} onSubmit={() => void submit()} onClose={close}>
      <label className="field">
        <span>{ask.label ?? t("Klasör adı")}</span>
        <input autoFocus maxLength={60} value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
    </FormDialog>
  );
}

function NameDialogHost() {
  const [ask, setAsk] = useState<NameAsk | null>(null);
  useEffect(() => {
    askName = setAsk;
    return () => {
      askName = null;
    };
  }, []);
  return ask ? <NameDialog key={ask.title} ask={ask} close={() => setAsk(null)} /> : null;
}

// --- the menu ---------------------------------------------------------------------------------

export function FolderMenu() {
  const shell = useShell();
  const qc = useQueryClient();
  const s = useSettings();
  const lite = s.uiMode === "lite";
  const acc = shell.acc;
  const account = acc?.id ?? "";
  const email = (acc?.email ?? "").toLowerCase();
  const folders = shell.folders as Folder[];
  const view = shell.view;
  const current = view.kind === "mail" && !view.virtual ? view.folder : null;
  const compact = s.navCollapsed;

  const storage = useQuery({ ...storageQuery(account), enabled: !!acc });
  const alerts = useQuery({ ...sentAlertsQuery(account), enabled: !!acc && !acc.needsReauth });
  const failedCount = normaliseAlerts(alerts.data).failed.count;
  const prefs = useQuery({ ...userPrefsQuery(account), enabled: !!acc });
  const labels = labelsOf(prefs.data);
  const scheduledList = useQuery({ ...scheduledQuery(account), enabled: !!acc });
  const inboxFolder = folders.find((f) => f.role === "inbox");
  const vipUnread = useVipUnread(account, typeof inboxFolder?.unread === "number" ? inboxFolder.unread : -1, !lite);

  const secCollapsed = new Set(s.navSecCollapsed[email] ?? []);
  const folderCollapsed = s.folderCollapsed[email] ?? [];
  const toggleSection = (k: SectionKey) => {
    const next = new Set(secCollapsed);
    if (next.has(k)) next.delete(k);
    else next.add(k);
    updateSettings({ navSecCollapsed: { ...s.navSecCollapsed, [email]: [...next] } });
  };
  const expandSection = (k: SectionKey) => {
    if (secCollapsed.has(k)) toggleSection(k);
  };
  const toggleFolder = (path: string, fold?: boolean) => {
    const set = new Set(folderCollapsed);
    const folded = fold ?? !set.has(path);
    if (folded) set.add(path);
    else set.delete(path);
    updateSettings({ folderCollapsed: { ...s.folderCollapsed, [email]: [...set] } });
  };

  const byRole = (role: string) => folders.find((f) => f.role === role);
  const folderEntry = (f: Folder, countStyle: Entry["countStyle"] = "unread"): Entry => ({
    key: f.path,
    label: displayName(f),
    icon: (f.role && ICONS[f.role]) || (isSnooze(f) ? "◔" : "❐"),
    go: { kind: "mail", folder: f.role === "inbox" ? "inbox" : f.path },
    count: countStyle === "total" ? f.total : f.unread,
    countStyle,
    folder: f,
  });

  // --- drop and drag-over expansion -------------------------------------------------------------

  const [dropKey, setDropKey] = useState<string | null>(null);
  const dragTimer = useRef<{ key: string; timer: ReturnType<typeof setTimeout> } | null>(null);
  const hoverExpand = (key: string, run: () => void) => {
    if (dragTimer.current?.key === key) return;
    if (dragTimer.current) clearTimeout(dragTimer.current.timer);
    dragTimer.current = { key, timer: setTimeout(run, EXPAND_ON_DRAG_MS) };
  };
  const stopHover = () => {
    if (dragTimer.current) clearTimeout(dragTimer.current.timer);
    dragTimer.current = null;
  };

  const dropProps = (e: Entry) =>
    e.folder && e.folder.selectable !== false
      ? {
          onDragOver: (ev: React.DragEvent) => {
            if (!ev.dataTransfer.types.includes(DRAG_TYPE)) return;
            ev.preventDefault();
            ev.dataTransfer.dropEffect = "move";
            setDropKey(e.key);
            if (e.tree?.collapsed) hoverExpand(e.key, e.tree.toggle);
          },
          onDragLeave: () => {
            setDropKey((k) => (k === e.key ? null : k));
            stopHover();
          },
          onDrop: (ev: React.DragEvent) => {
            setDropKey(null);
            stopHover();
            const raw = ev.dataTransfer.getData(DRAG_TYPE);
            if (!raw) return;
            ev.preventDefault();
            let data: { acc?: unknown; folder?: unknown; uids?: unknown };
            try {
              data = JSON.parse(raw);
            } catch {
              return;
            }
            const target = e.folder!;
            const from = typeof data.folder === "string" ? data.folder : "";
            const uids = Array.isArray(data.uids) ? data.uids.filter((u): u is number => Number.isInteger(u) && u > 0) : [];
            if (data.acc !== account || !uids.length) return;
            const actions = actionsFor(qc, account);
            if (from === target.path || (target.role && actions.isRole(from, target.role))) return;
            void actions.moveTo(from, uids, target.path, displayName(target));
          },
        }
      : {};

  // While dragging, the top and bottom edges of the menu scroll it.
  const navRef = useRef<HTMLElement>(null);
  // The menu's one Tab stop: the open entry, or the first while none is open (settings, a search).
  useLayoutEffect(() => {
    const items = [...(navRef.current?.querySelectorAll<HTMLElement>('[role="treeitem"]') ?? [])];
    const open = items.find((el) => el.getAttribute("aria-selected") === "true") ?? items[0];
    for (const el of items) el.tabIndex = el === open ? 0 : -1;
  });
  const onNavDragOver = (ev: React.DragEvent) => {
    const el = navRef.current;
    if (!el || !ev.dataTransfer.types.includes(DRAG_TYPE)) return;
    const r = el.getBoundingClientRect();
    const zone = Math.min(64, r.height / 4);
    const fromTop = ev.clientY - r.top;
    const fromBottom = r.bottom - ev.clientY;
    if (fromTop < zone) el.scrollTop -= Math.ceil(14 * (1 - fromTop / zone));
    else if (fromBottom < zone) el.scrollTop += Math.ceil(14 * (1 - fromBottom / zone));
  };

  // --- context menu -----------------------------------------------------------------------------

  const createIn = (parent: Folder | null) =>
    askName?.({
      title: parent ? t("\"{name}\" içinde yeni klasör", { name: parent.name ?? displayName(parent) }) : t("Yeni klasör"),
      initial: "",
      save: (name) => createFolder(qc, account, name, parent),
    });

  const folderMenu = (at: HTMLElement | { x: number; y: number }, f: Folder | null) => {
    const items: MenuItem[] = [];
    if (f && f.selectable !== false) {
      items.push(
        { label: t("Tümünü okundu işaretle"), disabled: !(f.unread ?? 0), onSelect: () => void markAllRead(qc, account, f) },
        {
          label: typeof f.favorite === "number" ? t("Sık kullanılanlardan çıkar") : t("Sık kullanılanlara ekle"),
          onSelect: () => void toggleFavourite(qc, account, f),
        },
      );
    }
    if (!f || !f.role) items.push({ label: f ? t("Alt klasör oluştur") : t("Yeni klasör"), onSelect: () => createIn(f) });
    if (f && !f.role)
      items.push({
        label: t("Yeniden adlandır"),
        onSelect: () =>
          askName?.({
            title: t("Klasörü yeniden adlandır"),
            initial: f.name ?? "",
            save: async (name) => {
              const path = await renameFolder(qc, account, f, name);
              if (current === f.path) shell.setView({ kind: "mail", folder: path });
            },
          }),
      });
    if (f) items.push(...folderToolItems(account, f));
    if (f && f.selectable !== false)
      items.push({
        label: f.role === "trash" ? t("Çöp Kutusu'nu boşalt") : t("Klasörü boşalt"),
        danger: true,
        onSelect: () => void emptyFolder(qc, account, f.path, displayName(f)),
      });
    if (f && !f.role)
      items.push({
        label: t("Klasörü sil"),
        danger: true,
        onSelect: () =>
          void deleteFolder(qc, account, f).then((gone) => {
            if (gone && current === f.path) shell.setView(INBOX_VIEW);
          }),
      });
    openMenu(at, items, f ? displayName(f) : t("Klasörlerim"));
  };

  // --- entries ----------------------------------------------------------------------------------

  // The entries form trees (one per section): each entry is a tree item, its
  // depth its level; arrows move between the items of the whole menu and open
  // or close a folder, Enter or Space opens the entry. The open entry is the
  // menu's one stop of the Tab key (the first entry while none is open).
  const renderEntry = (e: Entry) => {
    const active = !!e.go && sameEntry(view, e.go);
    const open = () => (e.onOpen ? e.onOpen() : e.go && shell.setView(e.go));
    return (
      <li key={e.key} role="none" className={`nav-entry${active ? " active" : ""}${dropKey === e.key ? " drop" : ""}`} {...dropProps(e)}>
        {e.tree?.hasChildren && !compact && (
          // For the pointer; the keyboard opens and closes with the arrows on the entry itself.
          <button
            type="button"
            className="fold"
            tabIndex={-1}
            aria-hidden="true"
            style={{ marginLeft: 4 + 14 * (e.depth ?? 0) - 16 }}
            title={e.tree.collapsed ? t("Alt klasörleri göster") : t("Alt klasörleri gizle")}
            onClick={e.tree.toggle}
          >
            {e.tree.collapsed ? "▸" : "▾"}
          </button>
        )}
        <div
          role="treeitem"
          tabIndex={-1}
          className="nav-link"
          data-folder={e.folder?.path ?? e.key}
          aria-current={active || undefined}
          aria-selected={active}
          aria-level={(e.depth ?? 0) + 1}
          aria-expanded={e.tree?.hasChildren ? !e.tree.collapsed : undefined}
          aria-label={compact ? e.label : undefined}
          title={e.title ?? (compact ? e.label : undefined)}
          style={e.depth !== undefined && !compact ? { paddingLeft: 4 + 14 * e.depth } : undefined}
          onClick={open}
          onContextMenu={(ev) => {
            if (!e.folder && !e.onMenu) return;
            ev.preventDefault();
            if (e.onMenu) e.onMenu({ x: ev.clientX, y: ev.clientY });
            else folderMenu({ x: ev.clientX, y: ev.clientY }, e.folder!);
          }}
          onKeyDown={(ev) => {
            if (ev.key === "Enter" || ev.key === " ") {
              ev.preventDefault();
              open();
            } else if (ev.key === "ContextMenu" || (ev.key === "F10" && ev.shiftKey)) {
              if (!e.folder && !e.onMenu) return;
              ev.preventDefault();
              const r = ev.currentTarget.getBoundingClientRect();
              if (e.onMenu) e.onMenu({ x: r.left, y: r.bottom });
              else folderMenu(ev.currentTarget, e.folder!);
            } else if (e.tree?.hasChildren && ev.key === "ArrowRight" && e.tree.collapsed) e.tree.toggle();
            else if (e.tree?.hasChildren && ev.key === "ArrowLeft" && !e.tree.collapsed) e.tree.toggle();
            else if (moveInTree(ev.currentTarget, ev.key)) ev.preventDefault();
          }}
        >
          <span className="nav-icon" aria-hidden="true" style={e.iconColor ? { color: e.iconColor } : undefined}>
            {e.icon}
          </span>
          {!compact && <span className="nav-label">{e.label}</span>}
          {!!e.count && (
            <span className={`count count-${e.countStyle ?? "unread"}`} title={e.countTitle}>
              {e.count}
            </span>
          )}
        </div>
      </li>
    );
  };

  const section = (key: SectionKey, title: string, entries: Entry[], extra?: ReactNode, hint?: string) => {
    const folded = secCollapsed.has(key);
    const shown = folded ? entries.filter((e) => !!e.go && sameEntry(view, e.go)) : entries;
    const unread =
      key === "favs"
        ? favouritesUnread(entries.map((e) => e.folder!).filter(Boolean))
        : entries.reduce((n, e) => n + (e.countStyle === "unread" ? e.count ?? 0 : 0), 0);
    return (
      <div className="nav-section" data-section={key}>
        {!compact && (
          <div className="nav-heading" onDragOver={(ev) => folded && ev.dataTransfer.types.includes(DRAG_TYPE) && hoverExpand(`sec:${key}`, () => expandSection(key))} onDragLeave={stopHover}>
            <button type="button" className="nav-heading-toggle" aria-expanded={!folded} onClick={() => toggleSection(key)}>
              <span aria-hidden="true">{folded ? "▸" : "▾"}</span> <span className="nav-heading-title">{title}</span>
              {folded && unread > 0 && <span className="count">{t("{n} okunmamış", { n: unread })}</span>}
            </button>
            {extra}
          </div>
        )}
        <ul role="tree" aria-label={title}>{shown.map(renderEntry)}</ul>
        {!folded && !compact && hint && entries.length === 0 && <p className="nav-hint">{hint}</p>}
      </div>
    );
  };

  const favs = favouriteFolders(folders).map((f) => folderEntry(f));
  const top: Entry[] = [];
  if (shell.accounts.length > 1) top.push({ key: "all", label: t("Tüm gelen kutuları"), icon: "≡", go: { kind: "mail", folder: "inbox", virtual: "all" } });
  const inbox = byRole("inbox");
  top.push(inbox ? folderEntry(inbox) : { key: "inbox", label: t("Gelen Kutusu"), icon: ICONS.inbox, go: INBOX_VIEW });
  if (!lite) top.push({ key: "vip", label: t("VIP"), icon: "♛", go: { kind: "mail", folder: "inbox", virtual: "vip" }, count: vipUnread });
  top.push({ key: "starred", label: t("Yıldızlı"), icon: "★", go: { kind: "mail", folder: "inbox", virtual: "starred" } });
  const drafts = byRole("drafts");
  if (drafts) top.push(folderEntry(drafts, "total"));
  const sent = byRole("sent");
  if (sent) {
    const failed = failedCount;
    top.push({ ...folderEntry(sent), count: failed || undefined, countStyle: "error", countTitle: failed ? t("{n} posta iletilemedi", { n: failed }) : undefined });
  }

  const other: Entry[] = [];
  const archive = byRole("archive");
  if (archive) other.push({ ...folderEntry(archive), count: undefined });
  const snooze = folders.find(isSnooze);
  if (snooze && !lite) other.push(folderEntry(snooze, "total"));
  const scheduledCount = scheduledList.data?.length ?? 0;
  if (!lite || scheduledCount > 0)
    other.push({ key: "scheduled", label: t("Zamanlanmış"), icon: "◷", go: { kind: "scheduled" }, count: scheduledCount, countStyle: "total" });
  const junk = byRole("junk");
  if (junk) other.push(folderEntry(junk));
  const trash = byRole("trash");
  if (trash) other.push({ ...folderEntry(trash), count: undefined });

  const mine = userFolders(folders);
  const tree: Entry[] = folderTree(mine, folderCollapsed, current).map((r) => ({
    ...folderEntry(r.folder),
    label: r.folder.name ?? displayName(r.folder).split(" / ").pop() ?? r.folder.path,
    count: r.count,
    countTitle: r.includesInner ? t("Alt klasörler dahil") : undefined,
    depth: r.depth,
    tree: {
      hasChildren: r.hasChildren,
      collapsed: r.collapsed,
      toggle: () => toggleFolder(r.folder.path, !r.collapsed),
    },
  }));

  const labelEntries: Entry[] = labels.map((l) => ({
    key: `label:${l.id}`,
    label: l.name,
    icon: "●",
    iconColor: labelColor(l.color).dot,
    go: { kind: "mail", folder: "inbox", virtual: "label", label: l.id },
    onMenu: (at) =>
      labelMenu(at, account, l.id, () => {
        if (view.kind === "mail" && view.virtual === "label" && view.label === l.id) shell.setView(INBOX_VIEW);
      }),
  }));

  const savedEntries: Entry[] = useSavedSearchEntries(account, folders).map((x) => ({ ...x, icon: "⌕" }));

  const meter = storage.data ? storageMeter(storage.data) : null;

  return (
    <nav ref={navRef} className="folders" data-slot="folder-menu" aria-label={t("Klasör menüsü")} onDragOver={onNavDragOver}>
      <button type="button" className="primary new-message" title={t("Yeni posta")} onClick={() => shell.openCompose()}>
        ✎{!compact && <span> {t("Yeni posta")}</span>}
      </button>
      {favs.length > 0 && section("favs", t("Sık kullanılanlar"), favs)}
      <ul className="nav-top" role="tree" aria-label={t("Posta")}>{top.map(renderEntry)}</ul>
      {!compact && <div className="nav-subheading">{t("Güvenlik")}</div>}
      <ul role="tree" aria-label={t("Güvenlik")}>{renderEntry({ key: "quarantine", label: t("Karantina"), icon: "◈", go: { kind: "quarantine" } })}</ul>
      {section("other", t("Diğer klasörler"), other)}
      {compact ? (
        <ul>
          <li className="nav-entry">
            <button
              type="button"
              className="nav-link"
              title={t("Klasörlerim ve etiketler (menüyü genişletir)")}
              aria-label={t("Klasörlerim")}
              onClick={() => updateSettings({ navCollapsed: false })}
            >
              <span className="nav-icon">❐</span>
            </button>
          </li>
        </ul>
      ) : (
        section(
          "folders",
          t("Klasörlerim"),
          tree,
          <button type="button" className="nav-add" title={t("Yeni klasör")} aria-label={t("Yeni klasör")} onClick={(e) => folderMenu(e.currentTarget, null)}>
            +
          </button>,
          t("Sağ tıklayıp yeni klasör oluşturun"),
        )
      )}
      {!lite &&
        !compact &&
        section(
          "labels",
          t("Etiketler"),
          labelEntries,
          <button
            type="button"
            className="nav-add"
            title={t("Yeni etiket")}
            aria-label={t("Yeni etiket")}
            disabled={labels.length >= MAX_LABELS}
            onClick={() => openLabelEditor(account, null)}
          >
            +
          </button>,
          t("Postalarınızı renkli etiketlerle gruplayın"),
        )}
      {!lite && !compact && savedEntries.length > 0 && section("saved", t("Kayıtlı aramalar"), savedEntries)}
      <div className="nav-bottom">
        {meter && !compact && (
          <button
            type="button"
            className={`storage storage-${meter.tone}`}
            title={t("Depolama ayrıntıları ve yer açma")}
            onClick={() => shell.setView({ kind: "settings", section: "storage" })}
          >
            <span className="storage-text">
              {t("Depolama")} {formatSize(storage.data!.usedBytes!)}
              {meter.percent !== null ? ` / ${formatSize(storage.data!.quotaBytes!)}` : meter.unlimited ? ` · ${t("Sınırsız")}` : ""}
            </span>
            <span className={`storage-bar${meter.unlimited ? " endless" : ""}`}>
              <span style={{ width: `${meter.percent ?? (meter.unlimited ? 100 : 0)}%` }} />
            </span>
          </button>
        )}
        <button type="button" className="nav-link" onClick={() => shell.setView({ kind: "settings", section: "general" })}>
          <span className="nav-icon">⚙{compact && meter && meter.tone !== "ok" && <span className="dot" />}</span>
          {!compact && <span className="nav-label">{t("Ayarlar")}</span>}
        </button>
        {!compact && (
          <div className="mode-switch" role="group" aria-label={t("Görünüm")}>
            <span>{t("Görünüm")}</span>
            <button type="button" aria-pressed={!lite} title={t("Pro görünüm: tüm özellikler")} onClick={() => updateSettings({ uiMode: "pro" })}>
              {t("Pro")}
            </button>
            <button type="button" aria-pressed={lite} title={t("Lite görünüm: klasik, sade düzen")} onClick={() => updateSettings({ uiMode: "lite" })}>
              {t("Lite")}
            </button>
          </div>
        )}
        <button
          type="button"
          className="icon-button pin"
          title={s.navCollapsed ? t("Menüyü genişlet") : t("Menüyü daralt")}
          aria-label={s.navCollapsed ? t("Menüyü genişlet") : t("Menüyü daralt")}
          onClick={() => updateSettings({ navCollapsed: !s.navCollapsed })}
        >
          {s.navCollapsed ? "»" : "«"}
        </button>
      </div>
      <NameDialogHost />
    </nav>
  );
}

/** The splitter at the menu's right edge: drag to set the width, double click to reset it. */
export function MenuSplitter() {
  const s = useSettings();
  if (s.navCollapsed) return null;
  const onDown = (e: React.PointerEvent) => {
    const startW = s.navWidth;
    followPointer(e, (dx) => updateSettings({ navWidth: Math.max(200, Math.min(420, startW + dx)) }));
  };
  return (
    <div
      className="splitter"
      role="separator"
      aria-orientation="vertical"
      aria-label={t("Menü genişliği")}
      title={t("Sürükleyerek genişliği ayarlayın, çift tıklayarak sıfırlayın")}
      onPointerDown={onDown}
      onDoubleClick={() => updateSettings({ navWidth: 248 })}
    />
  );
}
