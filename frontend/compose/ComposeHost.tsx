// The main window's compose panels: takes requests from the compose opener,
// raises a duplicate instead of opening it twice, moves a request or a panel
// into a compose window of its own, docks minimised panels, brings panels
// back after a reload and hands finished messages to the send queue. It also
// runs the main window's part of relayed sends and of the orderly quit.

import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, request } from "../core/api";
import { t } from "../core/i18n";
import { composeOpener } from "../core/openers";
import { getSettings } from "../core/settings";
import { useShell } from "../core/shell";
import { toast } from "../core/ui";
import { handOffCompose, isWindowOpen, onWindowMessage, openComposeWindow } from "../core/windows";
import { LocalMoves } from "./localMoves";
import { PanelStack } from "./PanelStack";
import { isDuplicate, withPanel, type StackedPanel } from "./panels";
import type { SourceMessage } from "./model";
import { panelLink } from "./panelLink";
import { useMainQuit } from "./quit";
import { toRequest, type ComposeRequest } from "./request";
import { forgetPanel, takeEntries, type RestoreEntry } from "./restoreStore";
import { listenRelayedSends, resumeSends, send as queueMessage, setReopenHandler } from "./sendQueue";
import "./compose.css";

interface Open extends StackedPanel {
  moving: boolean;
}

interface Move {
  panelId: string | null;
  init: ComposeRequest | null;
  timer: ReturnType<typeof setTimeout>;
}

const SHIFT_WINDOW_MS = 2000;
const MOVE_TIMEOUT_MS = 45000;
const SAVE_WAIT_MS = 250;
const SAVE_WAIT_TRIES = 600;

let seq = 0;
let restoredOnce = false;
let lastShiftPress = 0;

/** A compose token: 16 random bytes as 32 lower-case hex digits. */
export function composeToken(): string {
  const b = new Uint8Array(16);
  crypto.getRandomValues(b);
  return [...b].map((x) => x.toString(16).padStart(2, "0")).join("");
}

/** An entry whose attachments were too large to keep comes back from its draft. */
export async function restoredRequest(e: RestoreEntry): Promise<ComposeRequest> {
  const uid = e.init.draftUid;
  if (!e.attsDropped || !uid) return e.init;
  try {
    const msg = await request<SourceMessage>(
      "GET",
      `/v1/accounts/${encodeURIComponent(e.init.accId)}/message?folder=drafts&uid=${uid}`,
      undefined,
      { timeoutMs: 60000 },
    );
    return {
      mode: "draft",
      accId: e.init.accId,
      source: { ...msg, folder: "drafts", uid },
      draftUid: uid,
      ownDraft: !!e.init.ownDraft,
      openedDraft: e.init.openedDraft,
      bcc: e.init.bcc ?? (msg.bcc ?? []).map((a) => a.address ?? "").filter(Boolean),
    };
  } catch {
    return e.init;
  }
}

export function ComposeHost() {
  const shell = useShell();
  const [panels, setPanels] = useState<Open[]>([]);
  const panelsRef = useRef(panels);
  panelsRef.current = panels;
  const accRef = useRef(shell.acc?.id ?? null);
  accRef.current = shell.acc?.id ?? null;
  const signedInRef = useRef<ReadonlySet<string>>(new Set());
  signedInRef.current = new Set(shell.accounts.map((a) => a.id));
  const moves = useRef(new Map<string, Move>());

  useMainQuit();

  /** Adds a panel on top (minimising the others unless it is a restore), or raises its duplicate. */
  const openPanel = useCallback((req: ComposeRequest, opts: { min?: boolean; restore?: boolean } = {}) => {
    setPanels((list) => withPanel(list, req, (z) => ({ id: `c${++seq}`, req, min: !!opts.min, z, moving: false }), opts.restore ?? !!req.restore));
  }, []);

  const setMoving = (id: string, moving: boolean) => setPanels((l) => l.map((x) => (x.id === id ? { ...x, moving } : x)));

  const removePanel = useCallback((id: string) => {
    forgetPanel(id);
    setPanels((l) => l.filter((x) => x.id !== id));
  }, []);

  /** Starts moving a panel (or a request not yet shown) into a separate window. */
  const moveToWindow = useCallback(
    (what: { panelId: string } | { init: ComposeRequest }) => {
      const token = composeToken();
      const panelId = "panelId" in what ? what.panelId : null;
      const init = "init" in what ? what.init : null;
      const fail = (hostError?: string) => {
        const m = moves.current.get(token);
        if (!m) return;
        clearTimeout(m.timer);
        moves.current.delete(token);
        if (hostError) toast.error(hostError, { ms: 10000 });
        else toast.error(t("Ayrı pencere açılamadı; posta bu pencerede kaldı."));
        if (panelId) setMoving(panelId, false);
        if (init) openPanel(init);
      };
      moves.current.set(token, { panelId, init, timer: setTimeout(() => fail(), MOVE_TIMEOUT_MS) });
      if (panelId) setMoving(panelId, true);
      openComposeWindow(token).catch((e) => fail(errorText(e)));
      return fail;
    },
    [openPanel],
  );

  /** Where a compose request opens: a duplicate is raised; Shift or the setting sends it to a window of its own. */
  const openCompose = useCallback(
    (req: ComposeRequest) => {
      const dup = !req.restore && panelsRef.current.find((p) => isDuplicate(req, p.req));
      if (dup) return openPanel(req);
      if (Date.now() - lastShiftPress < SHIFT_WINDOW_MS || getSettings().composeInWindow) {
        lastShiftPress = 0;
        moveToWindow({ init: req });
        return;
      }
      openPanel(req);
    },
    [openPanel, moveToWindow],
  );

  useEffect(() => {
    const h = (e: PointerEvent) => {
      if (e.shiftKey) lastShiftPress = Date.now();
    };
    addEventListener("pointerdown", h, true);
    return () => removeEventListener("pointerdown", h, true);
  }, []);

  useEffect(
    () =>
      composeOpener.register((init) => {
        const req = toRequest(init, accRef.current);
        if (req) openCompose(req);
      }),
    [openCompose],
  );

  // A message reopened after an undo or a failure comes back as a panel here.
  useEffect(() => {
    setReopenHandler((r) => openPanel(r, { restore: true }));
    return () => setReopenHandler(null);
  }, [openPanel]);

  // Sends relayed by other windows, and the hand-over of panels to new compose windows.
  useEffect(() => {
    const stopSends = listenRelayedSends(() => signedInRef.current);
    const stopTake = onWindowMessage("takeCompose", (m) => {
      const token = typeof m.token === "string" ? m.token : "";
      const move = moves.current.get(token);
      if (!move) {
        void handOffCompose(m.from, { token, init: null }).catch(() => {});
        return;
      }
      clearTimeout(move.timer);
      void (async () => {
        let init = move.init;
        if (move.panelId) {
          const link = panelLink(move.panelId);
          for (let i = 0; link?.saving() && i < SAVE_WAIT_TRIES; i++) await new Promise((r) => setTimeout(r, SAVE_WAIT_MS));
          init = link ? link.reopen() : null;
        }
        const failNow = () => {
          moves.current.delete(token);
          toast.error(t("Ayrı pencere açılamadı; posta bu pencerede kaldı."));
          if (move.panelId) setMoving(move.panelId, false);
          else if (move.init) openPanel(move.init);
        };
        if (!init || !(await isWindowOpen(m.from))) return failNow();
        try {
          await handOffCompose(m.from, { token, init });
        } catch {
          return failNow();
        }
        moves.current.delete(token);
        if (move.panelId) removePanel(move.panelId);
      })();
    });
    return () => {
      stopSends();
      stopTake();
    };
  }, [openPanel, removePanel]);

  // At start: the panels and the sends of the previous load of this page.
  useEffect(() => {
    if (restoredOnce) return;
    restoredOnce = true;
    const signedIn = new Set(shell.accounts.map((a) => a.id));
    resumeSends(signedIn);
    const entries = takeEntries(signedIn);
    if (!entries.length) return;
    void (async () => {
      const reqs: Array<[ComposeRequest, boolean]> = [];
      for (const e of entries) reqs.push([await restoredRequest(e), e.min]);
      for (const [req, min] of reqs) openPanel(req, { min, restore: true });
    })();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const sendFromPanel = useCallback(
    (accId: string, body: Record<string, unknown>, reopen: ComposeRequest) => queueMessage(accId, body, reopen, undefined, (r) => openPanel(r, { restore: true })),
    [openPanel],
  );

  return (
    <div className="compose-layer">
      {shell.acc && <LocalMoves key={shell.acc.id} acc={shell.acc} />}
      <PanelStack
        panels={panels}
        accounts={shell.accounts}
        setPanels={setPanels}
        role={(p) => ({
          close: () => removePanel(p.id),
          reopen: openCompose,
          send: sendFromPanel,
          popOut: () => void moveToWindow({ panelId: p.id }),
          moving: p.moving,
        })}
      />
    </div>
  );
}
