// The compose panels of a message window: replies and forwards started from
// its reading pane. Sends are relayed to the main window's send queue; while a
// panel is open the window is busy, so that the host keeps it open and asks
// before it goes.

import { useCallback, useEffect, useMemo, useState } from "react";
import { invoke } from "../core/bridge";
import { t } from "../core/i18n";
import { composeOpener } from "../core/openers";
import { orderedSetter } from "../core/orderedSetter";
import type { Account } from "../core/shell";
import { toast } from "../core/ui";
import { listenWhileMounted } from "../core/windows";
import { PanelStack } from "./PanelStack";
import { withPanel, type StackedPanel } from "./panels";
import { saveDirtyPanels } from "./quit";
import { listenRelayReplies, relaySend, setRelayFromMessageWindow } from "./relay";
import { toRequest, type ComposeRequest } from "./request";
import { forgetPanel } from "./restoreStore";
import "./compose.css";

type Open = StackedPanel;

let seq = 0;

export function MessageWindowPanels({ accounts, accId, onCount }: { accounts: Account[]; accId: string | null; onCount: (n: number) => void }) {
  const [panels, setPanels] = useState<Open[]>([]);

  /** The same request again brings its panel forward; a new one goes in front of the others, which are minimised. */
  const openHere = useCallback((req: ComposeRequest) => {
    setPanels((list) => withPanel(list, req, (z) => ({ id: `m${++seq}`, req, min: false, z })));
  }, []);

  useEffect(() => {
    setRelayFromMessageWindow(true);
    listenRelayReplies();
  }, []);

  useEffect(
    () =>
      composeOpener.register((init) => {
        const req = toRequest(init, accId);
        if (req) openHere(req);
      }),
    [accId, openHere],
  );

  // Busy while a panel is open; the page also refuses to unload meanwhile.
  const busy = useMemo(() => orderedSetter((b: boolean) => invoke("set_window_busy", { busy: b })), []);
  const count = panels.length;
  useEffect(() => {
    void busy.set(count > 0);
    onCount(count);
    if (!count) return;
    const h = (e: BeforeUnloadEvent) => e.preventDefault();
    addEventListener("beforeunload", h);
    return () => removeEventListener("beforeunload", h);
  }, [count, busy, onCount]);

  useEffect(() => {
    const stops = [
      listenWhileMounted("close-blocked", () => {
        toast.error(t("Açık yanıtınız var: önce gönderin, taslak olarak kaydedin ya da kapatın"));
      }),
      listenWhileMounted("quit-requested", () => {
        void saveDirtyPanels().finally(() => {
          busy.forget();
          void busy.set(false);
        });
      }),
    ];
    return () => stops.forEach((f) => f());
  }, [busy]);

  const close = (id: string) => {
    forgetPanel(id);
    setPanels((l) => l.filter((p) => p.id !== id));
  };
  const send = (a: string, body: Record<string, unknown>, reopen: ComposeRequest) => void relaySend(a, body, reopen, openHere);

  return (
    <div className="compose-layer" role="region" aria-label={t("Yazma penceresi")}>
      <PanelStack
        panels={panels}
        accounts={accounts}
        setPanels={setPanels}
        role={(p) => ({ close: () => close(p.id), reopen: openHere, send, startMaximised: true })}
      />
    </div>
  );
}
