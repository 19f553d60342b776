// A compose window of its own. It takes the panel it was opened for from the
// main window (or, after a reload, its own kept panels), fills the window
// with it, and relays its send to the main window. It tells the host that it
// holds unsaved work while a panel is open, and closes itself once the last
// panel is gone and the main window has every send in hand.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke, listen } from "../core/bridge";
import { t, useLanguage } from "../core/i18n";
import { activeAccount, ShellContext, windowShell, type Account, type Shell } from "../core/shell";
import { useSettings } from "../core/settings";
import { ErrorBoundary, Spinner, useFirstScreenMark } from "../core/ui";
import { listenWhileMounted, rememberComposeWindowSize, sendToMain } from "../core/windows";
import { orderedSetter } from "../core/orderedSetter";
import { ComposePanel } from "./ComposePanel";
import { restoredRequest } from "./ComposeHost";
import { isDuplicate } from "./panels";
import { requestPanelClose } from "./panelLink";
import { saveDirtyPanels } from "./quit";
import { listenRelayReplies, relaySend, relayStates, relayVerifyFailed, watchRelays, windowMayClose } from "./relay";
import { toRequest, type ComposeRequest } from "./request";
import { forgetPanel, takeEntries } from "./restoreStore";
import "./compose.css";

interface Open {
  id: string;
  req: ComposeRequest;
  min: boolean;
}

const TAKE_DELAY_MS = 150;
const TAKE_TIMEOUT_MS = 20000;
const SIZE_DELAY_MS = 400;

let seq = 0;

/** The compose request the main window handed over, when it is one. */
function handedOver(v: unknown): ComposeRequest | null {
  if (!v || typeof v !== "object") return null;
  const r = v as ComposeRequest;
  const modes = ["new", "reply", "replyAll", "forward", "draft"];
  return typeof r.accId === "string" && typeof r.mode === "string" && modes.includes(r.mode) ? r : null;
}

interface Props {
  accounts: Account[];
  token: string;
}

export function ComposeWindowScreen({ accounts, token }: Props) {
  useLanguage();
  useFirstScreenMark();
  const s = useSettings();
  const acc = activeAccount(accounts, s.activeAccount);
  const [panels, setPanels] = useState<Open[]>([]);
  const [state, setState] = useState<"waiting" | "ready" | "failed">("waiting");
  const signedIn = useMemo(() => new Set(accounts.map((a) => a.id)), [accounts]);
  const [relayTick, setRelayTick] = useState(0);

  // Requests opened here follow the same rules, except that restores are checked for duplicates too.
  const openHere = useCallback((req: ComposeRequest, min = false) => {
    setPanels((list) => {
      const dup = list.find((p) => isDuplicate(req, p.req));
      if (dup) return [...list.filter((p) => p !== dup), { ...dup, min: false }];
      return [...list.map((p) => ({ ...p, min: true })), { id: `w${++seq}`, req, min }];
    });
  }, []);

  // Start: the kept panels of this window, else the one the main window hands over.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    listenRelayReplies();
    const kept = takeEntries(signedIn);
    if (kept.length) {
      void (async () => {
        const reqs: Array<[ComposeRequest, boolean]> = [];
        for (const e of kept) reqs.push([await restoredRequest(e), e.min]);
        for (const [req, min] of reqs) openHere(req, min);
        setState("ready");
      })();
      return;
    }
    let done = false;
    let gone = false;
    let stop: (() => void) | null = null;
    const onHandoff = (m: { token?: unknown; init?: unknown } | null) => {
      if (done || !m || m.token !== token) return;
      done = true;
      const req = handedOver(m.init);
      if (req && signedIn.has(req.accId)) {
        openHere(req);
        setState("ready");
      } else setState("failed");
    };
    // The request goes out once this window hears hand-overs, and not before 150 ms.
    const listening = listen<{ token?: unknown; init?: unknown } | null>("compose-handoff", (e) => onHandoff(e.payload)).then(
      (un) => (gone ? un() : (stop = un)),
      () => {},
    );
    const ask = setTimeout(() => void listening.then(() => {
          if (!gone) sendToMain({ type: "takeCompose", token }).catch(() => {});
        }), TAKE_DELAY_MS);
    const giveUp = setTimeout(() => {
      if (!done) {
        done = true;
        setState("failed");
      }
    }, TAKE_TIMEOUT_MS);
    return () => {
      gone = true;
      stop?.();
      clearTimeout(ask);
      clearTimeout(giveUp);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Busy while holding panels, so that the host keeps the window open.
  const busy = useMemo(() => orderedSetter((b: boolean) => invoke("set_window_busy", { busy: b })), []);
  const setBusy = busy.set;
  useEffect(() => {
    void setBusy(panels.length > 0);
  }, [panels.length, setBusy]);

  // The window closes itself once nothing here needs it.
  useEffect(() => watchRelays(() => setRelayTick((n) => n + 1)), []);
  useEffect(() => {
    if (state !== "ready" || !windowMayClose(panels.length, relayStates(), relayVerifyFailed())) return;
    void setBusy(false).then(() => invoke("close_message_window").catch(() => {}));
  }, [state, panels.length, relayTick, setBusy]);

  // The close button of a busy window asks the panel on top to close.
  const topRef = useRef<string | null>(null);
  topRef.current = panels.filter((p) => !p.min).at(-1)?.id ?? panels.at(-1)?.id ?? null;
  useEffect(() => {
    const stops = [
      listenWhileMounted("close-blocked", () => {
        if (topRef.current) requestPanelClose(topRef.current);
      }),
      listenWhileMounted("quit-requested", () => {
        void saveDirtyPanels().finally(() => {
          busy.forget();
          void setBusy(false);
        });
      }),
    ];
    return () => stops.forEach((f) => f());
  }, [busy, setBusy]);

  // The window's size is remembered for the next compose window.
  useEffect(() => {
    let h: ReturnType<typeof setTimeout> | undefined;
    const onResize = () => {
      clearTimeout(h);
      h = setTimeout(() => rememberComposeWindowSize(innerWidth, innerHeight), SIZE_DELAY_MS);
    };
    addEventListener("resize", onResize);
    return () => {
      clearTimeout(h);
      removeEventListener("resize", onResize);
    };
  }, []);

  const shell: Shell = useMemo(
    () =>
      windowShell(accounts, acc, {
        sel: null,
        setSel: () => {},
        openCompose: (init = {}) => {
          const req = toRequest(init, acc?.id ?? null);
          if (req) openHere(req);
        },
        search: "",
        setSearch: () => {},
      }),
    [accounts, acc, openHere],
  );

  const close = (id: string) => {
    forgetPanel(id);
    setPanels((l) => l.filter((p) => p.id !== id));
  };
  const send = (accId: string, body: Record<string, unknown>, reopen: ComposeRequest) => void relaySend(accId, body, reopen, (r) => openHere(r));
  const shown = topRef.current;

  return (
    <ShellContext.Provider value={shell}>
      <div className="window-screen compose-window" data-screen="compose-window">
        <ErrorBoundary name={t("Yazma penceresi")}>
          {state === "waiting" && <Spinner full />}
          {state === "failed" && panels.length === 0 && (
            <main className="plain-page" role="alert">
              <p>{t("Posta bu pencereye aktarılamadı.")}</p>
              <button type="button" onClick={() => void invoke("close_message_window").catch(() => {})}>
                {t("Kapat")}
              </button>
            </main>
          )}
          {panels.length > 1 && (
            <nav className="compose-tabs" aria-label={t("Açık postalar")}>
              {panels.map((p) => (
                <button
                  key={p.id}
                  type="button"
                  aria-pressed={p.id === shown}
                  onClick={() => setPanels((l) => l.map((x) => ({ ...x, min: x.id !== p.id })))}
                >
                  {p.req.subject?.trim() || t("Yeni posta")}
                </button>
              ))}
            </nav>
          )}
          {panels.map((p) => {
            const account = accounts.find((a) => a.id === p.req.accId);
            if (!account) return null;
            return (
              <div key={p.id} hidden={p.id !== shown} className="compose-fill">
                <ComposePanel
                  req={p.req}
                  account={account}
                  role={{
                    id: p.id,
                    minimised: false,
                    setMinimised: () => {},
                    offset: 0,
                    z: 0,
                    raise: () => {},
                    close: () => close(p.id),
                    reopen: (r) => openHere(r),
                    send,
                    fill: true,
                  }}
                />
              </div>
            );
          })}
        </ErrorBoundary>
      </div>
    </ShellContext.Provider>
  );
}
