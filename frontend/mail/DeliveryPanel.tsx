// The delivery panel of a sent message in the reading pane: each recipient's
// status, the category of a failure and the receiving server's reply.

import { useState, useSyncExternalStore } from "react";
import { useQuery } from "@tanstack/react-query";
import { ApiError, errorText, get, queryString } from "../core/api";
import { formatListDate } from "../core/datetime";
import { t } from "../core/i18n";
import { qk } from "../core/query";
import { categoryText, normaliseRecipients, statusText, type Recipient } from "./deliveryModel";
import type { PaneContext } from "./extensions";
import { accPath } from "./queries";
import "./delivery.css";

// Shown unless the user hid it from the "Diğer" menu; the choice holds for this run.
let panelShown = true;
const listeners = new Set<() => void>();
export const deliveryPanelShown = () => panelShown;
export function toggleDeliveryPanel(): void {
  panelShown = !panelShown;
  for (const l of listeners) l();
}
const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => listeners.delete(l);
};

const ICONS: Record<string, string> = { delivered: "✓", internal: "✓", deferred: "⏳", pending: "…", bounced: "✕", rejected: "✕", quarantined: "⛔" };
const TONES: Record<string, string> = { delivered: "pill-good", internal: "pill-good", deferred: "pill-warn", bounced: "pill-bad", rejected: "pill-bad", quarantined: "pill-bad" };
const rowDate = (ms: number) => formatListDate(new Date(ms), new Date());

export function DeliveryPanel({ ctx }: { ctx: PaneContext }) {
  const shown = useSyncExternalStore(subscribe, deliveryPanelShown);
  const q = useQuery({
    queryKey: [...qk.account(ctx.account), "delivery", ctx.folder, ctx.uid],
    queryFn: () => get<unknown>(`${accPath(ctx.account)}/delivery${queryString({ folder: ctx.folder, uid: ctx.uid })}`),
    enabled: shown,
    retry: false,
  });
  if (!shown) return null;
  if (q.error instanceof ApiError && q.error.status === 429) return null;
  if (q.isPending)
    return (
      <section className="delivery-panel" aria-label={t("Teslim durumu")} data-slot="delivery">
        {t("Yükleniyor…")}
      </section>
    );
  if (q.error)
    return (
      <section className="delivery-panel" aria-label={t("Teslim durumu")} data-slot="delivery" role="alert">
        {errorText(q.error)}
      </section>
    );
  const list = normaliseRecipients(q.data);
  if (!list.length) return null;
  const many = list.length > 1;
  const counts = new Map<string, number>();
  for (const r of list) counts.set(r.status, (counts.get(r.status) ?? 0) + 1);
  const read = list.filter((r) => r.readAt).length;
  return (
    <section className="delivery-panel" aria-label={t("Teslim durumu")} data-slot="delivery">
      <div className="delivery-head">
        <strong>{t("Teslim durumu")}</strong>
        {[...counts].map(([status, n]) => (
          <span key={status} className={`pill ${TONES[status] ?? "pill-off"}`} data-status={status}>
            {many ? `${n} · ` : ""}
            {statusText(status)}
          </span>
        ))}
        {read > 0 && <span className="pill pill-good">{many ? t("{n} okudu", { n: read }) : t("Okundu")}</span>}
      </div>
      <ul className="delivery-list">
        {list.map((r, i) => (
          <RecipientRow key={`${r.address}${i}`} r={r} many={many} />
        ))}
      </ul>
    </section>
  );
}

function RecipientRow({ r, many }: { r: Recipient; many: boolean }) {
  const [open, setOpen] = useState(false);
  const why = categoryText(r.category);
  return (
    <li className="delivery-rcpt" data-address={r.address} data-status={r.status}>
      <span aria-hidden="true">{ICONS[r.status] ?? "?"}</span>
      <span>{r.address}</span>
      {r.readAt && (
        <span className="pill pill-good" title={t("Alıcı okundu bilgisi gönderdi.")}>
          {t("Okundu · {x}", { x: rowDate(r.readAt) })}
        </span>
      )}
      {many && <span className={`pill ${TONES[r.status] ?? "pill-off"}`}>{statusText(r.status)}</span>}
      {r.reason && (
        <button type="button" className="link" aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? t("Gizle") : t("Sunucu yanıtı")}
        </button>
      )}
      {why && <span className="why">{why}</span>}
      {open && r.reason && (
        <pre>
          <code>{r.reason}</code>
        </pre>
      )}
    </li>
  );
}
