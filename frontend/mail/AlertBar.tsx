// The alert bar under the top bar: cards about mail the active account sent
// (follow-up reminders, failed or delayed deliveries, read receipts), at most
// three, each hiding itself after a while; a card first seen while the window
// is in the background is also raised as a desktop notification.

import { useEffect, useMemo, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { get, request } from "../core/api";
import { formatDayMonthTime, formatListDate } from "../core/datetime";
import { t } from "../core/i18n";
import { notify } from "../core/notify";
import { qk, queryClient } from "../core/query";
import { useSettings } from "../core/settings";
import { useShell, type Account } from "../core/shell";
import { accPath, sentAlertsQuery } from "./queries";
import { alertCards, normaliseAlerts, readAlertMemory, rememberAlerts, type AlertCard } from "./sentAlerts";
import "./delivery.css";

const MAX_CARDS = 3;
const SHOWN_MS = 15000;
const POSTPONE_MS = 4000;

const when = (ms: number) => formatDayMonthTime(new Date(ms));
const rowDate = (ms: number) => formatListDate(new Date(ms), new Date());

export function AlertBar({ acc }: { acc: Account }) {
  const shell = useShell();
  const s = useSettings();
  const q = useQuery({ ...sentAlertsQuery(acc.id), enabled: !acc.needsReauth });
  const alerts = useMemo(() => normaliseAlerts(q.data), [q.data]);
  const [dismissed, setDismissed] = useState<ReadonlySet<string>>(() => new Set(readAlertMemory().dismissed));
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const notifyFlags = { failed: s.notifyFailed, delayed: s.notifyDelayed, read: s.notifyRead };
  const cards = useMemo(
    () => alertCards(acc.id, alerts, { when, rowDate, dismissed, notify: notifyFlags }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [alerts, acc.id, dismissed, s.notifyFailed, s.notifyDelayed, s.notifyRead],
  );
  const shown = cards.filter((c) => !hidden.has(c.key)).slice(0, MAX_CARDS);
  const reload = () => void queryClient.invalidateQueries({ queryKey: qk.sentAlerts(acc.id) });

  // Opening the sent folder while failures are reported marks them seen (the folder's count drops).
  const sentPath = shell.folderPath("sent");
  const inSent = shell.view.kind === "mail" && !shell.view.virtual && shell.view.folder === sentPath;
  useEffect(() => {
    if (!inSent || alerts.failed.count <= 0) return;
    void request("POST", `${accPath(acc.id)}/sent-alerts/seen`, { kind: "failed" })
      .catch(() => {})
      .finally(reload);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [inSent, alerts.failed.count, acc.id]);

  // Each alert is notified at most once, and only when it first comes while the window is away.
  useEffect(() => {
    if (!q.data) return;
    const fresh = new Set(rememberAlerts("notified", cards.map((c) => c.key)));
    if (!fresh.size || (!document.hidden && document.hasFocus())) return;
    for (const c of cards.filter((x) => fresh.has(x.key))) {
      const folder = c.folder === "junk" ? shell.folderPath("junk") : "sent";
      const uid = c.kind !== "failed" && c.uid ? { uid: c.uid } : {};
      void notify(c.title, c.text, { target: { account: acc.id, folder, ...uid } }).catch(() => {});
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cards]);

  // A card hides itself after a while; resting on the bar or focus in it postpones that.
  const until = useRef(new Map<string, number>());
  const held = useRef(false);
  const shownKeys = shown.map((c) => c.key).join(" ");
  useEffect(() => {
    if (!shownKeys) return;
    const h = setInterval(() => {
      const now = Date.now();
      const gone: string[] = [];
      for (const key of shownKeys.split(" ")) {
        const at = until.current.get(key) ?? now + SHOWN_MS;
        if (held.current && at - now < POSTPONE_MS) until.current.set(key, now + POSTPONE_MS);
        else if (at <= now) gone.push(key);
        else until.current.set(key, at);
      }
      if (gone.length) setHidden((x) => new Set([...x, ...gone]));
    }, 500);
    return () => clearInterval(h);
  }, [shownKeys]);

  if (!shown.length) return null;

  const close = (c: AlertCard) => {
    rememberAlerts("dismissed", [c.key]);
    const next = new Set([...dismissed, c.key]);
    setDismissed(next);
    const seen = (body: Record<string, unknown>) =>
      void request("POST", `${accPath(acc.id)}/sent-alerts/seen`, body).catch(() => {}).finally(reload);
    if (c.kind === "followup") seen({ kind: "followup", id: c.id });
    else if (c.kind === "read" && !cards.some((x) => x.kind === "read" && !next.has(x.key))) seen({ kind: "read" });
  };
  const openAt = (folder: string, uid: number | null) => {
    shell.setView({ kind: "mail", folder });
    if (uid) shell.setSel({ account: acc.id, folder, uid });
  };
  const open = async (c: AlertCard) => {
    if (c.kind === "failed" && c.locate) {
      const sent = shell.folderPath("sent");
      const found = await get<{ uid?: unknown }>(`${accPath(acc.id)}/sent-locate?to=${encodeURIComponent(c.locate.to)}&time=${c.locate.time}`, { timeoutMs: 60000 }).catch(() => null);
      openAt(sent, typeof found?.uid === "number" ? found.uid : null);
    } else openAt(shell.folderPath(c.folder), c.uid);
    close(c);
  };

  return (
    <div
      className="alert-bar"
      data-slot="sent-alerts"
      onPointerEnter={() => (held.current = true)}
      onPointerLeave={() => (held.current = false)}
      onFocus={() => (held.current = true)}
      onBlur={() => (held.current = false)}
    >
      {shown.map((c) => (
        <div key={c.key} className={`alert-card alert-${c.tone === "warning" ? "warn" : c.tone}`} role={c.tone === "bad" ? "alert" : "status"} data-alert={c.key}>
          <strong>{c.title}</strong>
          <span>{c.text}</span>
          <button type="button" className="link" onClick={() => void open(c)}>
            {c.action}
          </button>
          <button type="button" title={t("Kapat")} aria-label={t("Kapat")} onClick={() => close(c)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
