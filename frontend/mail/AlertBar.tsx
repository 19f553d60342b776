// The alert bar under the top bar: cards about mail the active account sent
// (follow-up reminders so far), at most three, each hiding itself after a
// while; a card first seen while the window is in the background is also
// raised as a desktop notification.

import { useEffect, useMemo, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { get, request } from "../core/api";
import { formatDayMonthTime } from "../core/datetime";
import { t } from "../core/i18n";
import { notify } from "../core/notify";
import { qk, queryClient } from "../core/query";
import { useShell, type Account } from "../core/shell";
import { accPath } from "./queries";
import { followUpCard, normaliseAlerts, readAlertMemory, rememberAlerts, type AlertCard } from "./sentAlerts";

const MAX_CARDS = 3;
const SHOWN_MS = 15000;
const POSTPONE_MS = 4000;

const when = (ms: number) => formatDayMonthTime(new Date(ms));

export function AlertBar({ acc }: { acc: Account }) {
  const shell = useShell();
  const q = useQuery({
    queryKey: qk.sentAlerts(acc.id),
    queryFn: () => get<unknown>(`${accPath(acc.id)}/sent-alerts`, { timeoutMs: 60000 }),
    enabled: !acc.needsReauth,
  });
  const [dismissed, setDismissed] = useState(() => new Set(readAlertMemory().dismissed));
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const cards = useMemo(
    () => normaliseAlerts(q.data).followups.map((a) => followUpCard(acc.id, a, when)).filter((c) => !dismissed.has(c.key)),
    [q.data, acc.id, dismissed],
  );
  const shown = cards.filter((c) => !hidden.has(c.key)).slice(0, MAX_CARDS);

  // Each alert is notified at most once, and only when it first comes while the window is away.
  useEffect(() => {
    const fresh = new Set(rememberAlerts("notified", cards.map((c) => c.key)));
    if (!fresh.size || (!document.hidden && document.hasFocus())) return;
    for (const c of cards.filter((x) => fresh.has(x.key))) {
      const folder = c.folder === "junk" ? shell.folderPath("junk") : "sent";
      void notify(c.title, c.text, { target: { account: acc.id, folder, ...(c.uid ? { uid: c.uid } : {}) } }).catch(() => {});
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
      if (gone.length) setHidden((s) => new Set([...s, ...gone]));
    }, 500);
    return () => clearInterval(h);
  }, [shownKeys]);

  if (!shown.length) return null;

  const close = (c: AlertCard) => {
    rememberAlerts("dismissed", [c.key]);
    setDismissed((s) => new Set([...s, c.key]));
    void request("POST", `${accPath(acc.id)}/sent-alerts/seen`, { kind: "followup", id: c.id })
      .catch(() => {})
      .finally(() => void queryClient.invalidateQueries({ queryKey: qk.sentAlerts(acc.id) }));
  };
  const open = (c: AlertCard) => {
    const folder = shell.folderPath(c.folder);
    shell.setView({ kind: "mail", folder });
    if (c.uid) shell.setSel({ account: acc.id, folder, uid: c.uid });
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
        <div key={c.key} className="alert-card alert-warn" role="status" data-alert={c.key}>
          <strong>{c.title}</strong>
          <span>{c.text}</span>
          <button type="button" className="link" onClick={() => open(c)}>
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
