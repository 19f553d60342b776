// The month grid, the week and day time grids and the agenda list. Pressing and dragging
// across cells or time slots asks for a new event over them.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { t } from "../../core/i18n";
import {
  addDays,
  dayInZone,
  dayParts,
  hhmm,
  isBand,
  layoutDay,
  longDate,
  minutesInZone,
  occurrencesOfDay,
  shortMonth,
  shortWeekday,
  spanOf,
  weekdayOf,
  zonedMs,
  type Calendar,
  type Day,
  type Occurrence,
} from "./model";

export const HOUR_PX = 48;
export const INITIAL_SCROLL_PX = 328;

export interface NewRange {
  allDay: boolean;
  startDay: Day;
  endDay: Day; // inclusive for all-day
  startMin: number;
  endMin: number;
}

interface ViewProps {
  from: Day;
  days: number;
  items: Occurrence[];
  calendars: Map<string, Calendar>;
  tz: string;
  today: Day;
  onOpen: (o: Occurrence, at: HTMLElement) => void;
  onCreate: (r: NewRange) => void;
  onDay: (d: Day) => void;
}

export function colorOf(o: Occurrence, calendars: Map<string, Calendar>): string {
  return o.color ?? calendars.get(o.calendarId)?.color ?? "#2563eb";
}

function Chip({ o, props, day }: { o: Occurrence; props: ViewProps; day: Day }) {
  const span = spanOf(o, props.tz);
  const band = isBand(o, span);
  const color = colorOf(o, props.calendars);
  const time = band ? "" : dayInZone(span.start, props.tz) === day ? hhmm(minutesInZone(span.start, props.tz)) : "";
  return (
    <button
      type="button"
      className={`cal-chip${band ? " band" : ""}${o.status === "cancelled" ? " cancelled" : ""}`}
      style={band ? { background: color } : { borderLeftColor: color }}
      data-key={o.key}
      onPointerDown={(e) => e.stopPropagation()}
      onClick={(e) => props.onOpen(o, e.currentTarget)}
      title={o.title || t("(başlıksız)")}
    >
      {time && <span className="cal-chip-time">{time}</span>}
      <span className="cal-chip-title">{o.title || t("(başlıksız)")}</span>
    </button>
  );
}

// --- month --------------------------------------------------------------------------------

export function MonthView(props: ViewProps & { month: number }) {
  const [drag, setDrag] = useState<{ a: Day; b: Day } | null>(null);
  const dragRef = useRef(drag);
  dragRef.current = drag;
  useEffect(() => {
    if (!drag) return;
    const up = () => {
      const d = dragRef.current;
      setDrag(null);
      if (!d) return;
      const [a, b] = d.a <= d.b ? [d.a, d.b] : [d.b, d.a];
      if (a === b) props.onCreate({ allDay: false, startDay: a, endDay: a, startMin: 540, endMin: 600 });
      else props.onCreate({ allDay: true, startDay: a, endDay: b, startMin: 540, endMin: 600 });
    };
    addEventListener("pointerup", up);
    return () => removeEventListener("pointerup", up);
  }, [drag !== null]); // eslint-disable-line react-hooks/exhaustive-deps
  const days = Array.from({ length: 42 }, (_, i) => addDays(props.from, i));
  const inDrag = (d: Day) => drag && ((d >= drag.a && d <= drag.b) || (d >= drag.b && d <= drag.a));
  return (
    <div className="cal-month" role="grid" aria-label={t("Ay görünümü")}>
      <div className="cal-month-head" role="row">
        {days.slice(0, 7).map((d) => (
          <div key={d} role="columnheader" className="cal-weekday">
            {shortWeekday(weekdayOf(d))}
          </div>
        ))}
      </div>
      <div className="cal-month-body">
        {[0, 1, 2, 3, 4, 5].map((w) => (
          // A row for each week (laid out by the body's grid; the row only groups its cells).
          <div key={w} role="row" className="cal-week-row">
            {days.slice(w * 7, w * 7 + 7).map((d) => {
              const list = occurrencesOfDay(props.items, d, props.tz);
              const { m, d: n } = dayParts(d);
              return (
                <div
                  key={d}
                  role="gridcell"
                  data-day={d}
                  className={`cal-cell${m !== props.month ? " other" : ""}${d === props.today ? " today" : ""}${inDrag(d) ? " selecting" : ""}`}
                  onPointerDown={(e: ReactPointerEvent) => {
                    if (e.button !== 0) return;
                    e.preventDefault();
                    setDrag({ a: d, b: d });
                  }}
                  onPointerEnter={() => drag && setDrag({ a: drag.a, b: d })}
                >
                  <button type="button" className="cal-daynum" onPointerDown={(e) => e.stopPropagation()} onClick={() => props.onDay(d)}>
                    {n === 1 ? `${n} ${shortMonth(m)}` : n}
                  </button>
                  {list.slice(0, 3).map((o) => (
                    <Chip key={o.key} o={o} props={props} day={d} />
                  ))}
                  {list.length > 3 && (
                    <button type="button" className="cal-more" onPointerDown={(e) => e.stopPropagation()} onClick={() => props.onDay(d)}>
                      {t("+{n} daha", { n: list.length - 3 })}
                    </button>
                  )}
                </div>
              );
            })}
          </div>
        ))}
      </div>
    </div>
  );
}

// --- week and day ---------------------------------------------------------------------------

function NowLine({ day, tz, today }: { day: Day; tz: string; today: Day }) {
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    const h = setInterval(() => setNow(Date.now()), 60000);
    return () => clearInterval(h);
  }, []);
  if (day !== today) return null;
  return <div className="cal-now" style={{ top: (minutesInZone(now, tz) / 60) * HOUR_PX }} aria-hidden="true" />;
}

export function TimeGrid(props: ViewProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const [sel, setSel] = useState<{ day: Day; a: number; b: number } | null>(null);
  const selRef = useRef(sel);
  selRef.current = sel;
  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = INITIAL_SCROLL_PX;
  }, []);
  useEffect(() => {
    if (!sel) return;
    const up = () => {
      const s = selRef.current;
      setSel(null);
      if (!s) return;
      const [a, b] = s.a <= s.b ? [s.a, s.b] : [s.b, s.a];
      const end = a === b ? a + 60 : b + 30;
      props.onCreate({ allDay: false, startDay: s.day, endDay: end >= 1440 ? addDays(s.day, 1) : s.day, startMin: a, endMin: end % 1440 });
    };
    addEventListener("pointerup", up);
    return () => removeEventListener("pointerup", up);
  }, [sel !== null]); // eslint-disable-line react-hooks/exhaustive-deps
  const days = Array.from({ length: props.days }, (_, i) => addDays(props.from, i));
  const slotAt = (e: ReactPointerEvent<HTMLDivElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    return Math.max(0, Math.min(47, Math.floor(((e.clientY - r.top) / HOUR_PX) * 2))) * 30;
  };
  return (
    <div className="cal-grid" style={{ ["--cal-days" as string]: props.days }}>
      <div className="cal-grid-head">
        <div className="cal-gutter" />
        {days.map((d) => (
          <button type="button" key={d} className={`cal-grid-day${d === props.today ? " today" : ""}`} onClick={() => props.onDay(d)}>
            {shortWeekday(weekdayOf(d))} {dayParts(d).d}
          </button>
        ))}
      </div>
      <div className="cal-allday">
        <div className="cal-gutter">{t("tüm gün")}</div>
        {days.map((d) => (
          <div
            key={d}
            className="cal-allday-cell"
            data-day={d}
            onDoubleClick={() => props.onCreate({ allDay: true, startDay: d, endDay: d, startMin: 540, endMin: 600 })}
          >
            {occurrencesOfDay(props.items, d, props.tz)
              .filter((o) => isBand(o, spanOf(o, props.tz)))
              .map((o) => (
                <Chip key={o.key} o={o} props={props} day={d} />
              ))}
          </div>
        ))}
      </div>
      <div className="cal-grid-scroll" ref={scroller}>
        <div className="cal-grid-body" style={{ height: 24 * HOUR_PX }}>
          <div className="cal-gutter">
            {Array.from({ length: 24 }, (_, h) => (
              <div key={h} className="cal-hour" style={{ height: HOUR_PX }}>
                {h ? hhmm(h * 60) : ""}
              </div>
            ))}
          </div>
          {days.map((d) => {
            const timed = occurrencesOfDay(props.items, d, props.tz).filter((o) => !isBand(o, spanOf(o, props.tz)));
            return (
              <div
                key={d}
                className="cal-col"
                data-day={d}
                onPointerDown={(e) => {
                  if (e.button !== 0) return;
                  e.preventDefault();
                  const s = slotAt(e);
                  setSel({ day: d, a: s, b: s });
                }}
                onPointerMove={(e) => sel && sel.day === d && setSel({ ...sel, b: slotAt(e) })}
              >
                {sel && sel.day === d && (
                  <div
                    className="cal-selection"
                    style={{ top: (Math.min(sel.a, sel.b) / 60) * HOUR_PX, height: ((Math.abs(sel.b - sel.a) + 30) / 60) * HOUR_PX }}
                  />
                )}
                {layoutDay(timed, d, props.tz).map((p) => {
                  const color = colorOf(p.item, props.calendars);
                  const span = spanOf(p.item, props.tz);
                  return (
                    <button
                      type="button"
                      key={p.item.key}
                      data-key={p.item.key}
                      className={`cal-block${p.item.status === "cancelled" ? " cancelled" : ""}`}
                      style={{
                        top: (p.top / 60) * HOUR_PX,
                        height: Math.max(18, (p.height / 60) * HOUR_PX),
                        left: `${(p.column / p.columns) * 100}%`,
                        width: `${100 / p.columns}%`,
                        background: color,
                      }}
                      onPointerDown={(e) => e.stopPropagation()}
                      onClick={(e) => props.onOpen(p.item, e.currentTarget)}
                    >
                      <span className="cal-chip-title">{p.item.title || t("(başlıksız)")}</span>
                      <span className="cal-chip-time">
                        {hhmm(minutesInZone(span.start, props.tz))}–{hhmm(minutesInZone(span.end, props.tz))}
                      </span>
                    </button>
                  );
                })}
                <NowLine day={d} tz={props.tz} today={props.today} />
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}

// --- agenda -----------------------------------------------------------------------------------

export function AgendaView(props: ViewProps) {
  const days = Array.from({ length: props.days }, (_, i) => addDays(props.from, i))
    .map((d) => ({ d, list: occurrencesOfDay(props.items, d, props.tz) }))
    .filter((x) => x.list.length);
  if (!days.length) return <p className="cal-empty">{t("Önümüzdeki 30 günde etkinlik yok")}</p>;
  return (
    <div className="cal-agenda">
      {days.map(({ d, list }) => (
        <section key={d} className="cal-agenda-day" data-day={d}>
          <h3>{longDate(d)}</h3>
          {list.map((o) => {
            const span = spanOf(o, props.tz);
            const from = Math.max(span.start, zonedMs(d, 0, props.tz)), to = Math.min(span.end, zonedMs(addDays(d, 1), 0, props.tz));
            return (
              <button type="button" key={o.key} data-key={o.key} className="cal-agenda-row" onClick={(e) => props.onOpen(o, e.currentTarget)}>
                <span className="cal-swatch" style={{ background: colorOf(o, props.calendars) }} />
                <span className="cal-agenda-time">
                  {o.allDay ? t("tüm gün") : `${hhmm(minutesInZone(from, props.tz))}–${to >= zonedMs(addDays(d, 1), 0, props.tz) ? "24:00" : hhmm(minutesInZone(to, props.tz))}`}
                </span>
                <span className={o.status === "cancelled" ? "cancelled" : ""}>{o.title || t("(başlıksız)")}</span>
                {o.location && <span className="muted"> · {o.location}</span>}
              </button>
            );
          })}
        </section>
      ))}
    </div>
  );
}
