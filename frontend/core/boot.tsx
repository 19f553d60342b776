// The page's boot: providers, appearance, session state, accounts, and the
// choice of screen for this window's role.

import { lazy, StrictMode, Suspense, useEffect, useRef, useState } from "react";
import { QueryClientProvider, useQuery } from "@tanstack/react-query";
import { invoke } from "./bridge";
import { ApiError, errorText, get, setSessionExpiredHook } from "./api";
import { accountsQuery, hasSession, sessionAtStart } from "./bootRequests";
import { loadCompose, loadMail, whenIdle } from "./areas";
import { applyAppearance, systemPrefersDark, watchSystemDark } from "./appearance";
import { t, useLanguage } from "./i18n";
import { qk, queryClient } from "./query";
import { listenReauth } from "./ReauthDialog";
import { windowRole, type Role } from "./role";
import { clearCaches, signOutCleanup } from "./session";
import { getSettings, updateSettings, useSettings } from "./settings";
import { SignInScreen } from "./SignInScreen";
import { KEYS, removePrefix } from "./storage";
import { ErrorBoundary, Spinner, UiProvider, useFirstScreenMark } from "./ui";
import { VersionGate } from "./VersionGate";
import { orderedSetter } from "./orderedSetter";

export type SessionState = "unknown" | "in" | "out";

type MailArea = Awaited<ReturnType<typeof loadMail>>;
let mailArea: MailArea | null = null;
const MessageWindowScreen = lazy(() => loadMail().then((m) => ({ default: m.MessageWindowScreen })));
const ComposeWindowScreen = lazy(() => loadCompose().then((m) => ({ default: m.ComposeWindowScreen })));

/** Theme, density, design… on the document element, following the system's dark mode live. */
function useAppearance() {
  const s = useSettings();
  const [dark, setDark] = useState(systemPrefersDark);
  useEffect(() => watchSystemDark(setDark), []);
  useEffect(() => applyAppearance(document.documentElement, s, dark), [s, dark]);
  useEffect(() => void closeToTray.set(s.closeToTray), [s.closeToTray]);
}

// A quick on-off-on of the setting must leave the host with the last value.
const closeToTray = orderedSetter((enabled: boolean) => invoke("set_close_to_tray", { enabled }));

/** The service's default design, fetched once an hour at most and never retried. */
function useDesignDefault() {
  const { data } = useQuery({
    queryKey: qk.designDefault(),
    queryFn: () => get<{ genel?: { varsayilan_tasarim?: unknown } }>("/v1/webmail/config"),
  });
  useEffect(() => {
    if (!data) return;
    const next = data.genel?.varsayilan_tasarim === "cam" ? "glass" : "classic";
    if (getSettings().designDefault !== next) updateSettings({ designDefault: next }, { fromServer: true });
  }, [data]);
}

/**
 * The mail area's module for the signed-in main window, or null while it loads.
 * The screen is rendered from it directly: behind a Suspense fallback, React
 * would hold the screen back until 300 ms after the fallback showed.
 */
function useMailArea(wanted: boolean): MailArea | null {
  const [area, setArea] = useState(mailArea);
  const [failed, setFailed] = useState<unknown>(null);
  useEffect(() => {
    if (!wanted || area) return;
    let live = true;
    loadMail().then(
      (m) => {
        mailArea = m;
        if (live) setArea(m);
      },
      (e) => live && setFailed(e ?? new Error("mail")),
    );
    return () => {
      live = false;
    };
  }, [wanted, area]);
  if (failed) throw failed;
  return area;
}

/** The session state of the page, with the service client's session-expired hook. */
function useSession(): [SessionState, (s: SessionState) => void] {
  const [state, setState] = useState<SessionState>("unknown");
  useEffect(() => {
    let live = true;
    removePrefix(KEYS.trustPrefix);
    void sessionAtStart().then((yes) => live && setState(yes ? "in" : "out"));

    let running = false;
    setSessionExpiredHook(() => {
      if (running) return;
      running = true;
      void hasSession()
        .then((yes) => {
          if (!live) return;
          if (yes) void queryClient.invalidateQueries({ queryKey: qk.accounts() });
          else {
            clearCaches();
            setState("out");
          }
        })
        .finally(() => (running = false));
    });
    return () => {
      live = false;
      setSessionExpiredHook(null);
    };
  }, []);
  return [state, setState];
}

function AccountsError({ error, retry }: { error: unknown; retry: () => void }) {
  return (
    <main className="plain-page" role="alert">
      <p>{t("Hesaplar yüklenemedi.")}</p>
      <p className="muted">{errorText(error)}</p>
      <button type="button" onClick={retry}>
        {t("Yeniden dene")}
      </button>
    </main>
  );
}

function SignedOutPage() {
  useFirstScreenMark();
  return (
    <main className="plain-page">
      <p>{t("Oturum kapalı. Ana Orvane penceresinden giriş yapın.")}</p>
    </main>
  );
}

export function Root({ role = windowRole() }: { role?: Role }) {
  useLanguage();
  useAppearance();
  useDesignDefault();
  const [session, setSession] = useSession();
  // A re-authentication finished in another window reloads the accounts here too.
  useEffect(() => listenReauth(), []);

  const accounts = useQuery({ ...accountsQuery(), enabled: session === "in" });

  // An empty list or a refused session at boot ends the device session.
  const handled = useRef<unknown>(null);
  useEffect(() => {
    if (session !== "in") return;
    const list = accounts.data;
    const err = accounts.error;
    if (Array.isArray(list) && list.length === 0 && handled.current !== list) {
      handled.current = list;
      void invoke("forget_session").catch(() => {});
      clearCaches();
      signOutCleanup(false);
      setSession("out");
    } else if (err instanceof ApiError && err.code === "no_session" && handled.current !== err) {
      handled.current = err;
      void invoke("forget_session").catch(() => {});
      clearCaches();
      setSession("out");
    }
  }, [session, accounts.data, accounts.error, setSession]);

  // The mail screen loads while the page is idle, so it is usually ready when sign-in completes.
  useEffect(() => {
    if (role.kind === "main") return whenIdle(() => void loadMail().catch(() => {}), 4000, 1500);
  }, [role.kind]);

  const list = Array.isArray(accounts.data) ? accounts.data : null;
  const signedIn = session === "in" && !!list && list.length > 0;
  const mail = useMailArea(role.kind === "main" && session === "in");
  if (session === "unknown" || (session === "in" && accounts.isPending)) return <Spinner full />;

  if (session === "in" && !list && accounts.error && !(accounts.error instanceof ApiError && accounts.error.code === "no_session"))
    return <AccountsError error={accounts.error} retry={() => void accounts.refetch()} />;

  if (role.kind !== "main") {
    if (!signedIn) return <SignedOutPage />;
    if (role.kind === "compose")
      return (
        <Suspense fallback={<Spinner full />}>
          <ComposeWindowScreen accounts={list!} token={role.token} />
        </Suspense>
      );
    return (
      <Suspense fallback={<Spinner full />}>
        <MessageWindowScreen accounts={list!} msg={role.kind === "msg" ? role.msg : null} />
      </Suspense>
    );
  }

  if (!signedIn) {
    return (
      <>
        <VersionGate requiredOnly />
        <SignInScreen onSignedIn={(id) => completeSignIn(id, setSession)} />
      </>
    );
  }
  if (!mail) return <Spinner full />;
  return <mail.MailScreen accounts={list!} signOut={() => setSession("out")} />;
}

/** Sign-in completion (the sign-in screen calls this with the new account id). */
export function completeSignIn(accountId: string, setSession: (s: SessionState) => void): void {
  updateSettings({ activeAccount: accountId });
  setSession("in");
  void queryClient.invalidateQueries({ queryKey: qk.accounts() });
}

export function App() {
  return (
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <UiProvider>
          <ErrorBoundary name="Orvane">
            <Root />
          </ErrorBoundary>
        </UiProvider>
      </QueryClientProvider>
    </StrictMode>
  );
}
