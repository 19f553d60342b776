// The main window's mail screen: the frame every mail, organizer and
// administration screen stands in. It owns the shell context (accounts,
// active account, view, selection, search) and the main window's duties.

import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { foldersRequest } from "../core/bootRequests";
import { loadAdmin, loadCompose, loadOrganizer, whenIdle } from "../core/areas";
import { syncClock } from "../core/clock";
import { t, useLanguage } from "../core/i18n";
import { composeOpener, emlOpener, type ComposeInit, type EmlFile } from "../core/openers";
import { usePrefsSync } from "../core/prefsSync";
import { queryClient } from "../core/query";
import type { MessageRef } from "../core/role";
import { effectiveLayout, updateSettings, useSettings } from "../core/settings";
import {
  activeAccount,
  folderPath,
  INBOX_VIEW,
  sameView,
  ShellContext,
  viewAfterAccountChange,
  viewChange,
  viewInLite,
  type Account,
  type Shell,
  useShell,
  type View,
} from "../core/shell";
import { AccountButton } from "../core/AccountMenu";
import { ReauthDialog, reauthDismissal } from "../core/ReauthDialog";
import { userPrefsQuery } from "../core/prefsSync";
import { BusyArea, ErrorBoundary, useFirstScreenMark } from "../core/ui";
import { VersionGate } from "../core/VersionGate";
import { emlDropHandlers, shortcutAction, useMainWindowEvents } from "./mainWindow";
import { FolderMenu, ListRegion, MenuSplitter, PaneRegion } from "./MailView";
import { TopBar } from "./TopBar";
import { SideBar } from "./sidebar/SideBar";
import { anyBoxVisible, useHiddenBoxMigration, useWidgets } from "../core/widgets";
import { AlertBar } from "./AlertBar";
import { openShortcutSheet, ShortcutSheetHost } from "./ShortcutSheet";
import { useLiveMail } from "./useLiveMail";
import { useTaskMenus } from "./organizerMenus";
import { dueNowCount, today, useTasks } from "../core/tasks";

const QuarantineScreen = lazy(() => loadAdmin().then((m) => ({ default: m.QuarantineScreen })));
const SettingsScreen = lazy(() => loadAdmin().then((m) => ({ default: m.SettingsScreen })));
const AdminDialogHost = lazy(() => loadAdmin().then((m) => ({ default: m.AdminDialogHost })));
const ScheduledScreen = lazy(() => loadCompose().then((m) => ({ default: m.ScheduledScreen })));
const ComposeHost = lazy(() => loadCompose().then((m) => ({ default: m.ComposeHost })));
const CalendarScreen = lazy(() => loadOrganizer().then((m) => ({ default: m.CalendarScreen })));
const ContactsScreen = lazy(() => loadOrganizer().then((m) => ({ default: m.ContactsScreen })));
const TasksScreen = lazy(() => loadOrganizer().then((m) => ({ default: m.TasksScreen })));
const Reminders = lazy(() => loadOrganizer().then((m) => ({ default: m.Reminders })));
const EmlViewer = lazy(() => import("./EmlViewer").then((m) => ({ default: m.EmlViewer })));
const Wizard = lazy(() => import("../core/Wizard").then((m) => ({ default: m.Wizard })));

/** Accounts whose first-run wizard was closed during this run (memory only). */
const wizardClosed = new Set<string>();

const CLOCK_SYNC_MS = 30 * 60 * 1000;
const WIDE_WINDOW = 1400;
/** Below this width the list and a pane on the right take turns instead of sharing the window. */
const NARROW_WINDOW = 1100;

// The window's width, followed through the root element's size as well as
// "resize": the GTK web view does not always send the event when the window
// is resized from outside (a window manager, the test driver).
function useWindowWidth(): number {
  const [w, setW] = useState(() => innerWidth);
  useEffect(() => {
    const h = () => setW(innerWidth);
    addEventListener("resize", h);
    const ro = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(h);
    ro?.observe(document.documentElement);
    return () => {
      removeEventListener("resize", h);
      ro?.disconnect();
    };
  }, []);
  return w;
}

/** Whether the side bar is open: only for mail views, by the user's choice or, unchosen, on wide windows. */
export function sideBarOpen(available: boolean, view: View, chosen: boolean | null, width: number): boolean {
  if (!available || view.kind !== "mail") return false;
  return chosen ?? width >= WIDE_WINDOW;
}

function Area({ name, children, resetKey }: { name: string; children: ReactNode; resetKey?: unknown }) {
  return (
    <ErrorBoundary name={name} resetKey={resetKey}>
      <Suspense fallback={<BusyArea />}>{children}</Suspense>
    </ErrorBoundary>
  );
}

function ReauthBar({ acc, onOpen }: { acc: Account; onOpen: () => void }) {
  return (
    <div className="reauth-bar" role="alert">
      <strong>{t("Şifreniz değişmiş")}</strong>
      <span>{t("{email} için yeniden giriş yapmadan postalar yüklenemez.", { email: acc.email })}</span>
      <button type="button" className="primary" onClick={onOpen}>
        {t("Yeniden giriş yap")}
      </button>
    </div>
  );
}

function SectionSwitcher({ compact }: { compact: boolean }) {
  const { view, setView, acc } = useShell();
  const s = useSettings();
  const tasks = useTasks(acc && !acc.needsReauth ? acc.id : null, s.uiMode !== "lite");
  const due = tasks.data ? dueNowCount(tasks.data.tasks, today()) : 0;
  const entries: Array<{ label: string; title?: string; icon: string; active: boolean; go: View; count?: number }> = [
    {
      label: t("Posta"),
      icon: "✉",
      active: view.kind === "mail" || view.kind === "scheduled" || view.kind === "quarantine",
      go: INBOX_VIEW,
    },
    { label: t("Takvim"), title: `${t("Takvim")} (Ctrl+3)`, icon: "▦", active: view.kind === "calendar", go: { kind: "calendar" } },
    ...(s.uiMode === "lite"
      ? []
      : [{ label: t("Görevler"), icon: "☑", active: view.kind === "tasks", go: { kind: "tasks" } as View, count: due }]),
    { label: t("Kişiler"), icon: "☺", active: view.kind === "contacts", go: { kind: "contacts" } },
  ];
  if (entries.length < 2) return null;
  return (
    <nav className={`sections${compact ? " compact" : ""}`} aria-label={t("Uygulama bölümleri")}>
      {entries.map((e) => (
        <button
          key={e.label}
          type="button"
          className={e.active ? "active" : ""}
          aria-current={e.active || undefined}
          title={e.title ?? (compact ? e.label : undefined)}
          onClick={() => setView(e.go)}
        >
          <span aria-hidden="true">{e.icon}</span>
          {!compact && <span>{e.label}</span>}
          {!!e.count && (
            <span className="section-count" aria-label={t("{n} görev bugün ya da daha önce", { n: e.count })}>
              {e.count}
            </span>
          )}
        </button>
      ))}
    </nav>
  );
}

/**
 * The mail view's arrangement: the list beside the pane, above it, or (lite
 * mode, and a narrow window with the pane on the right) one at a time, the
 * pane in the list's place while a message is open.
 */
function MainArea({ view, sel, readingPane, lite, single }: { view: View; sel: MessageRef | null; readingPane: "right" | "bottom"; lite: boolean; single: boolean }) {
  switch (view.kind) {
    case "mail": {
      const showPane = !((lite || single) && !sel);
      const cls = `mail-view pane-${readingPane}${lite ? " lite" : ""}${single ? " single" : ""}${sel ? " has-sel" : ""}`;
      return (
        <div className={cls} data-view="mail">
          <Area name={t("Posta listesi")}>
            <ListRegion />
          </Area>
          {showPane && (
            <Area name={t("Okuma ekranı")} resetKey={sel ? `${sel.account}|${sel.folder}|${sel.uid}` : null}>
              <PaneRegion />
            </Area>
          )}
        </div>
      );
    }
    case "quarantine":
      return (
        <Area name={t("Karantina")}>
          <QuarantineScreen dir={view.dir} />
        </Area>
      );
    case "settings":
      return (
        <Area name={t("Ayarlar")} resetKey={view.section}>
          <SettingsScreen section={view.section} />
        </Area>
      );
    case "scheduled":
      return (
        <Area name={t("Zamanlanmış")}>
          <ScheduledScreen />
        </Area>
      );
    case "contacts":
      return (
        <Area name={t("Kişiler")}>
          <ContactsScreen />
        </Area>
      );
    case "calendar":
      return (
        <Area name={t("Takvim")}>
          <CalendarScreen />
        </Area>
      );
    case "tasks":
      return (
        <Area name={t("Görevler")}>
          <TasksScreen />
        </Area>
      );
  }
}

export function MailScreen({ accounts, signOut }: { accounts: Account[]; signOut: () => void }) {
  useLanguage();
  useFirstScreenMark();
  const s = useSettings();
  const acc = activeAccount(accounts, s.activeAccount);
  const [view, setViewState] = useState<View>(INBOX_VIEW);
  const [sel, setSel] = useState<MessageRef | null>(null);
  const [search, setSearch] = useState("");
  // The account whose re-authentication dialog is open, if any.
  const [reauthFor, setReauthFor] = useState<string | null>(null);
  const [, setWizardTick] = useState(0);
  const searchRef = useRef<HTMLInputElement>(null);
  const width = useWindowWidth();

  queryClient.activeAccount = acc?.id ?? null;
  usePrefsSync(queryClient, acc?.id ?? null);

  // An account that needs re-authentication asks for it once it becomes
  // active, unless the user put it off for that account during this run.
  const needsReauth = !!acc?.needsReauth;
  useEffect(() => {
    if (acc && needsReauth && !reauthDismissal.has(acc.id)) setReauthFor(acc.id);
  }, [acc?.id, needsReauth]);
  const reauthOpen = !!acc && needsReauth && reauthFor === acc.id;

  const prefs = useQuery({ ...userPrefsQuery(acc?.id ?? ""), enabled: !!acc });
  const wizardShown = !!acc && !!prefs.data && prefs.data.welcomeSeen !== true && !wizardClosed.has(acc.id);

  const folders = useQuery({ ...foldersRequest(acc?.id ?? ""), enabled: !!acc });
  const folderList = useMemo(() => (Array.isArray(folders.data) ? folders.data : []), [folders.data]);

  const setView = useCallback(
    (v: View) => {
      const next = viewChange(v, search);
      setViewState(next.view);
      setSel(null);
      setSearch(next.search);
    },
    [search],
  );

  const setAccount = useCallback((id: string) => {
    updateSettings({ activeAccount: id });
    setSel(null);
    setSearch("");
    setViewState((v) => viewAfterAccountChange(v));
  }, []);

  const openCompose = useCallback(
    (init: ComposeInit = {}) => composeOpener.open({ ...init, account: init.account ?? acc?.id }),
    [acc?.id],
  );

  // Mail files given to the program or dropped here; another file replaces the one shown.
  const [eml, setEml] = useState<EmlFile | null>(null);
  useEffect(() => emlOpener.register((file) => setEml({ ...file })), []);

  // Lite mode has no tasks, VIP, label or snooze views.
  useEffect(() => {
    if (s.uiMode !== "lite") return;
    setViewState((v) => {
      const next = viewInLite(v);
      return sameView(next, v) ? v : next;
    });
  }, [s.uiMode]);

  // The clock offset: at once, then every 30 minutes.
  useEffect(() => {
    void syncClock(true);
    const h = setInterval(() => void syncClock(), CLOCK_SYNC_MS);
    return () => clearInterval(h);
  }, []);

  // The compose module, then the settings module, load while the page is idle.
  useEffect(
    () =>
      whenIdle(
        () =>
          void loadCompose()
            .then(() => loadAdmin())
            .catch(() => {}),
        6000,
        3000,
      ),
    [],
  );

  useMainWindowEvents(openCompose, {
    hasAccount: (id) => accounts.some((a) => a.id === id),
    show: (id, v) => {
      if (id !== acc?.id) setAccount(id);
      setView(v);
    },
  });

  useEffect(() => {
    const h = (e: KeyboardEvent) => {
      if (shortcutAction(e, { view, setView, setSel, openCompose: () => openCompose(), searchRef, showShortcuts: openShortcutSheet }) && e.key !== "Escape")
        e.preventDefault();
    };
    addEventListener("keydown", h);
    return () => removeEventListener("keydown", h);
  }, [view, setView, openCompose]);

  const shell: Shell = useMemo(
    () => ({
      accounts,
      acc,
      folders: folderList,
      view,
      setView,
      setAccount,
      sel,
      setSel,
      openCompose,
      search,
      setSearch,
      folderPath: (role: string) => folderPath(folderList, role),
      signOut,
    }),
    [accounts, acc, folderList, view, setView, setAccount, sel, openCompose, search, signOut],
  );
  useLiveMail(shell);
  useTaskMenus(shell, s.uiMode === "lite");

  // The side bar is there while one of its boxes is visible for the account.
  const widgets = useWidgets(acc && !acc.needsReauth ? acc.id : null);
  useHiddenBoxMigration(queryClient, acc?.id ?? null, widgets);
  const sidebarAvailable = !!acc && !acc.needsReauth && !!widgets && anyBoxVisible(widgets);
  const sidebar = {
    available: sidebarAvailable,
    open: sideBarOpen(sidebarAvailable, view, s.sidebarOpen, width),
    toggle: () => updateSettings({ sidebarOpen: !sideBarOpen(sidebarAvailable, view, s.sidebarOpen, width) }),
  };
  const layout = effectiveLayout(s);
  const navCompact = s.navCollapsed || s.navWidth < 240;

  return (
    <ShellContext.Provider value={shell}>
      <div className="mail-screen" data-screen="mail" {...emlDropHandlers()}>
        <TopBar searchRef={searchRef} sidebar={sidebar} />
        <VersionGate />
        {acc?.needsReauth && !reauthOpen && <ReauthBar acc={acc} onOpen={() => setReauthFor(acc.id)} />}
        {acc && !acc.needsReauth && <AlertBar key={acc.id} acc={acc} />}
        <div className="main-row">
          <aside className={`folder-menu${s.navCollapsed ? " collapsed" : ""}`} style={s.navCollapsed ? undefined : { width: s.navWidth }}>
            <AccountButton compact={navCompact} />
            <SectionSwitcher compact={navCompact} />
            <Area name={t("Klasör menüsü")}>
              <FolderMenu />
            </Area>
          </aside>
          <MenuSplitter />
          <main className="main-area">
            <MainArea
              view={view}
              sel={sel}
              readingPane={layout.readingPane}
              lite={s.uiMode === "lite"}
              single={s.uiMode !== "lite" && layout.readingPane === "right" && width < NARROW_WINDOW}
            />
          </main>
          {sidebar.open && acc && (
            <aside className="side-bar" data-slot="side-bar" aria-label={t("Kenar çubuğu")}>
              <Area name={t("Kenar çubuğu")}>
                <SideBar key={acc.id} accountId={acc.id} />
              </Area>
            </aside>
          )}
        </div>
        {wizardShown && acc && prefs.data && !reauthOpen && (
          <ErrorBoundary name={t("Kurulum sihirbazı")}>
            <Suspense fallback={null}>
              <Wizard
                key={acc.id}
                acc={acc}
                prefs={prefs.data}
                onClose={() => {
                  wizardClosed.add(acc.id);
                  setWizardTick((n) => n + 1);
                }}
              />
            </Suspense>
          </ErrorBoundary>
        )}
        <ErrorBoundary name={t("Yeni posta")}>
          <Suspense fallback={null}>
            <ComposeHost />
          </Suspense>
        </ErrorBoundary>
        <ShortcutSheetHost />
        <Suspense fallback={null}>
          <Reminders />
        </Suspense>
        {eml && (
          <ErrorBoundary name={t("E-posta dosyası")}>
            <Suspense fallback={null}>
              <EmlViewer file={eml} account={acc?.id} onClose={() => setEml(null)} />
            </Suspense>
          </ErrorBoundary>
        )}
        <Suspense fallback={null}>
          <AdminDialogHost />
        </Suspense>
        {reauthOpen && acc && (
          <ReauthDialog
            key={acc.id}
            acc={acc}
            ctx={{ accounts, setAccount, signedOut: signOut }}
            onClose={(later) => {
              if (later) reauthDismissal.add(acc.id);
              setReauthFor(null);
            }}
          />
        )}
      </div>
    </ShellContext.Provider>
  );
}
