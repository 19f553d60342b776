// The readable card of a delivery status notification received in the inbox,
// with the report's own body behind a toggle.

import { useState } from "react";
import { formatDate, formatTime } from "../core/datetime";
import { currentLanguage } from "../core/i18n";
import { useSettings } from "../core/settings";
import { BodyFrame } from "./BodyFrame";
import { normaliseReport, reportCard, reportTable } from "./deliveryReport";
import type { PaneContext } from "./extensions";
import "./delivery.css";

const dateTime = (iso: string) => {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : `${formatDate(d)} ${formatTime(d)}`;
};

/** Whether the detail is a report this card shows (then the pane leaves the body to the card). */
export const showsReport = (report: unknown) => !!normaliseReport(report)?.recipients.length;

export function DeliveryReportCard({ ctx, onLink }: { ctx: PaneContext; onLink: (href: string, text: string, disguised: boolean) => void }) {
  const s = useSettings();
  const [open, setOpen] = useState(false);
  const report = normaliseReport(ctx.detail.deliveryReport);
  if (!report?.recipients.length) return null;
  const lang = currentLanguage();
  const T = reportTable(lang);
  const card = reportCard(report, lang, dateTime);
  const failed = report.recipients.some((r) => r.action === "failed");
  return (
    <section className="report-card" data-slot="report" aria-label={card.title} lang={lang}>
      <h2>{card.title}</h2>
      <ul>
        {card.recipients.map((r, i) => (
          <li key={`${r.address}${i}`} data-address={r.address}>
            <strong>{r.address}</strong> — <span className={`pill ${failed && r.state === T.states.failed ? "pill-bad" : "pill-off"}`}>{r.state}</span>
            {r.lines.map((l) => (
              <div key={l}>{l}</div>
            ))}
            {r.diagnostic && (
              <div className="muted">
                {T.serverReply}: <code>{r.diagnostic}</code>
              </div>
            )}
          </li>
        ))}
      </ul>
      {card.relayNote && <p className="muted">{card.relayNote}</p>}
      {card.original && (
        <p>
          {T.yourMessage}: {card.original}
        </p>
      )}
      <button type="button" className="link" aria-expanded={open} onClick={() => setOpen(!open)}>
        {open ? T.hideOriginal : T.showOriginal}
      </button>
      {open && (
        <div className="message-body">
          <BodyFrame html={ctx.detail.html} text={ctx.detail.text} remote={false} textSize={s.textSize} onHover={() => {}} onLink={onLink} />
        </div>
      )}
    </section>
  );
}
