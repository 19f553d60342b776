// A message window: one message of the service in the reading pane, with its
// actions, replies and dialogs, while the main window keeps its own view. The
// window tells the main window what it changed, and relays its sends to the
// main window's queue.

import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { mutations } from "../core/api";
import { loadAdmin, loadCompose } from "../core/areas";
import { invoke, setWindowTitle } from "../core/bridge";
import { useLanguage, t } from "../core/i18n";
import { composeOpener } from "../core/openers";
import { userPrefsQuery } from "../core/prefsSync";
import type { MessageRef } from "../core/role";
import { activeAccount, folderPath, INBOX_VIEW, ShellContext, type Account, type Shell, type View } from "../core/shell";
import { useSettings } from "../core/settings";
import { ErrorBoundary, toast, useFirstScreenMark } from "../core/ui";
import { keyHasOwner } from "../core/shortcuts";
import { sendToMain } from "../core/windows";
import { keepMainInStep } from "./messageWindow";
import { foldersQuery, messageQuery } from "./queries";
import { OrganiseHost } from "./organiseUi";
import { ReadingPane } from "./ReadingPane";
import "./mail.css";

const Panels = lazy(() => loadCompose().then((m) => ({ default: m.MessageWindowPanels })));
// The quick rule and folder tools open over the message in this window.
const AdminDialogHost = lazy(() => loadAdmin().then((m) => ({ default: m.AdminDialogHost })));

interface Props {
  accounts: Account[];
  msg: MessageRef | null;
}

/** Closes this window once no changing request of the page is on its way (at most 15 s). */
async function closeWindow(refreshAcc?: string): Promise<void> {
  await mutations.waitUntilIdle(15000);
  if (refreshAcc) await sendToMain({ type: "refresh", accId: refreshAcc }).catch(() => {});
  await invoke("close_message_window").catch(() => {});
}

/** Escape closes the window unless it was meant for a field, a dialog, a menu or a compose panel. */
function escapeCloses(e: KeyboardEvent): boolean {
  if (e.key !== "Escape" || e.defaultPrevented) return false;
  const el = e.target instanceof Element ? e.target : null;
  return !keyHasOwner(el, ".compose-panel");
}

export function MessageWindowScreen({ accounts, msg }: Props) {
  useLanguage();
  useFirstScreenMark();
  const s = useSettings();
  const acc = accounts.find((a) => a.id === msg?.account) ?? activeAccount(accounts, s.activeAccount);
  // A reference to an account no longer signed in is read under the one shown.
  const [sel, setSelState] = useState<MessageRef | null>(msg && acc && msg.account !== acc.id ? { ...msg, account: acc.id } : msg);
  const accId = acc?.id ?? null;
  const [panelCount, setPanelCount] = useState(0);
  const panelsOpen = useRef(0);
  panelsOpen.current = panelCount;

  // The account's folders and its preferences (date formats), as in the main window.
  useQuery({ ...userPrefsQuery(accId ?? ""), enabled: !!accId });
  const folders = useQuery({ ...foldersQuery(accId ?? ""), enabled: !!accId });
  const folderList = useMemo(() => (Array.isArray(folders.data) ? folders.data : []), [folders.data]);
  const view: View = msg ? { kind: "mail", folder: msg.folder } : INBOX_VIEW;

  useEffect(() => keepMainInStep(), []);

  // The window is named after its message (the reading pane's own query: no second request).
  const shown = useQuery({ ...messageQuery(sel?.account ?? "", sel?.folder ?? "", sel?.uid ?? 0), enabled: !!sel });
  const subject = shown.data ? (typeof shown.data.subject === "string" && shown.data.subject.trim()) || t("(konu yok)") : null;
  useEffect(() => {
    if (subject === null) return;
    const title = `${subject} — Orvane`;
    document.title = title;
    setWindowTitle(title).catch(() => {});
  }, [subject]);

  // The reading pane clears the selection when its message went away: the window goes too.
  const setSel = useCallback(
    (r: MessageRef | null) => {
      setSelState(r);
      if (!r) void closeWindow(accId ?? undefined);
    },
    [accId],
  );

  const setView = useCallback(
    (v: View) => {
      if (!accId) return;
      sendToMain({ type: "view", accId, view: v }).catch(() => toast.error(t("Ana Orvane penceresi kapalı; önce onu açın")));
    },
    [accId],
  );

  useEffect(() => {
    const h = (e: KeyboardEvent) => {
      if (panelsOpen.current === 0 && escapeCloses(e)) void closeWindow();
    };
    addEventListener("keydown", h);
    return () => removeEventListener("keydown", h);
  }, []);

  const shell: Shell = useMemo(
    () => ({
      accounts,
      acc,
      folders: folderList,
      view,
      setView,
      setAccount: () => {},
      sel,
      setSel,
      openCompose: (init = {}) => composeOpener.open({ ...init, account: init.account ?? accId ?? undefined }),
      search: "",
      setSearch: () => {},
      folderPath: (role: string) => folderPath(folderList, role),
      signOut: () => void closeWindow(),
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [accounts, acc, folderList, msg?.folder, setView, sel, setSel, accId],
  );

  return (
    <ShellContext.Provider value={shell}>
      <div className="window-screen message-window" data-screen="message-window">
        <h1 className="sr-only">Orvane</h1>
        <ErrorBoundary name={t("Okuma ekranı")}>
          <section className="reading-pane message-window-pane" aria-label={t("Okuma bölmesi")}>
            <ReadingPane inWindow />
          </section>
          <OrganiseHost account={accId ?? ""} />
          <Suspense fallback={null}>
            <Panels accounts={accounts} accId={accId} onCount={setPanelCount} />
          </Suspense>
          <Suspense fallback={null}>
            <AdminDialogHost />
          </Suspense>
        </ErrorBoundary>
      </div>
    </ShellContext.Provider>
  );
}
