// The calendar screen: the toolbar (today, previous and next, the view), the calendars
// panel, the month, week, day or agenda view of the chosen day, and the event dialogs.

import { useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../../core/api";
import { useDatePrefs } from "../../core/datetime";
import { t, useLanguage } from "../../core/i18n";
import { useShell } from "../../core/shell";
import { keyHasOwner } from "../../core/shortcuts";
import { KEYS, readText, writeText } from "../../core/storage";
import { confirmDialog, toast } from "../../core/ui";
import { calendarApi, useCalendars, useOccurrences, type Scope } from "./api";
import { CalendarPanel, exportCalendar, IcsFileInput } from "./CalendarPanel";
import { EventDetail } from "./EventDetail";
import { editInit, EventEditor, type EditorInit } from "./EventEditor";
import { dayInZone, dayParts, MODES, minutesInZone, stepDay, viewRange, viewTitle, zonedMs, type Day, type Mode, type Occurrence } from "./model";
import { AgendaView, MonthView, TimeGrid, type NewRange } from "./views";
import "./calendar.css";

const MODE_KEYS: Record<string, Mode> = { m: "month", w: "week", d: "day", a: "agenda" };
const MODE_LABELS: Record<Mode, string> = { month: "Ay", week: "Hafta", day: "Gün", agenda: "Ajanda" };

function storedMode(): Mode {
  const m = readText(KEYS.calendarMode);
  return MODES.includes(m as Mode) ? (m as Mode) : "month";
}

function typing(e: KeyboardEvent): boolean {
  return keyHasOwner(e.target instanceof Element ? e.target : null) || !!document.querySelector(".overlay, [role=menu], [role=dialog]");
}

interface ScopeAsk {
  title: string;
  allowThis: boolean;
  resolve: (s: Scope | null) => void;
}

function ScopeDialog({ ask, onDone }: { ask: ScopeAsk; onDone: () => void }) {
  const pick = (s: Scope | null) => {
    ask.resolve(s);
    onDone();
  };
  return (
    <div className="overlay" onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), pick(null))}>
      <div className="dialog cal-scope" role="dialog" aria-modal="true" aria-label={ask.title}>
        <h2>{ask.title}</h2>
        <div className="cal-scope-buttons">
          {ask.allowThis && (
            <button type="button" autoFocus onClick={() => pick("this")}>
              {t("Yalnız bu etkinlik")}
            </button>
          )}
          <button type="button" autoFocus={!ask.allowThis} onClick={() => pick("following")}>
            {t("Bu ve sonraki etkinlikler")}
          </button>
          <button type="button" onClick={() => pick("all")}>
            {t("Tüm etkinlikler")}
          </button>
          <button type="button" onClick={() => pick(null)}>
            {t("Vazgeç")}
          </button>
        </div>
      </div>
    </div>
  );
}

export function CalendarScreen() {
  useLanguage();
  const shell = useShell();
  const acc = shell.acc?.id ?? "";
  const prefs = useDatePrefs();
  const tz = prefs.timeZone;
  const weekStart = prefs.weekStart;
  const today = dayInZone(Date.now(), tz);
  const opened = shell.view.kind === "calendar" ? shell.view.date : undefined;
  const [mode, setModeState] = useState<Mode>(storedMode);
  const [day, setDay] = useState<Day>(opened ?? today);
  const [detail, setDetail] = useState<Occurrence | null>(null);
  const [editor, setEditor] = useState<EditorInit | null>(null);
  const [scopeAsk, setScopeAsk] = useState<ScopeAsk | null>(null);
  const importRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (opened) setDay(opened);
  }, [opened]);

  const setMode = (m: Mode) => {
    setModeState(m);
    writeText(KEYS.calendarMode, m);
  };
  const range = viewRange(mode, day, weekStart);
  const from = new Date(zonedMs(range.from, 0, tz)).toISOString();
  const to = new Date(zonedMs(range.to, 0, tz)).toISOString();
  const cals = useCalendars(acc);
  const events = useOccurrences(acc, from, to);
  const calendars = useMemo(() => cals.data ?? [], [cals.data]);
  const byId = useMemo(() => new Map(calendars.map((c) => [c.id, c])), [calendars]);
  const items = events.data?.items ?? [];

  const chooseScope = (title: string, allowThis: boolean) => new Promise<Scope | null>((resolve) => setScopeAsk({ title, allowThis, resolve }));

  const newEvent = () => {
    const start = day === today ? Math.min(23 * 60, (Math.floor(minutesInZone(Date.now(), tz) / 60) + 1) * 60) : 540;
    setEditor({ allDay: false, startDay: day, endDay: start + 60 >= 1440 ? stepDay("day", day, 1) : day, startMin: start, endMin: (start + 60) % 1440 });
  };
  const create = (r: NewRange) => setEditor({ ...r });

  const remove = async (o: Occurrence) => {
    setDetail(null);
    let scope: Scope = "all";
    if (o.recurring) {
      const s = await chooseScope(t("Tekrarlanan etkinliği sil"), true);
      if (!s) return;
      scope = s;
    } else if ((await confirmDialog({ title: t("Etkinlik silinsin mi?"), confirmLabel: t("Sil"), danger: true })) !== true) return;
    try {
      await calendarApi.deleteEvent(acc, o.seriesId ?? o.id, scope, o.recurring ? o.occurrence : null);
      toast.ok(t("Etkinlik silindi"));
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  const keys = useRef({ mode, day });
  keys.current = { mode, day };
  useEffect(() => {
    const h = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey || typing(e)) return;
      const k = e.key.toLowerCase();
      const { mode: m, day: d } = keys.current;
      if (k === "t") setDay(dayInZone(Date.now(), tz));
      else if (k === "arrowleft" || k === "k") setDay(stepDay(m, d, -1));
      else if (k === "arrowright" || k === "j") setDay(stepDay(m, d, 1));
      else if (MODE_KEYS[k]) setMode(MODE_KEYS[k]);
      else if (k === "n") newEvent();
      else return;
      e.preventDefault();
    };
    addEventListener("keydown", h);
    return () => removeEventListener("keydown", h);
  });

  const viewProps = {
    from: range.from,
    items,
    calendars: byId,
    tz,
    today,
    onOpen: (o: Occurrence) => setDetail(o),
    onCreate: create,
    onDay: (d: Day) => {
      setDay(d);
      setMode("day");
    },
  };
  const truncated = events.data?.truncated
    ? events.data.reason === "budget"
      ? t("Bu aralıktaki tekrarlayan etkinliklerin bir kısmı gösterilemedi (çok fazla tekrar). Daha kısa bir aralık seçin.")
      : t("Bu aralıkta çok fazla etkinlik var; yalnız ilk 5000 tanesi gösteriliyor.")
    : "";

  return (
    <section className="cal-screen" data-screen="calendar" aria-label={t("Takvim")} data-mode={mode} data-loading={events.isFetching ? "1" : undefined}>
      <header className="cal-toolbar">
        <h2 className="screen-title">{t("Takvim")}</h2>
        <button type="button" onClick={() => setDay(today)}>
          {t("Bugün")}
        </button>
        <button type="button" aria-label={t("Önceki")} onClick={() => setDay(stepDay(mode, day, -1))}>
          ‹
        </button>
        <button type="button" aria-label={t("Sonraki")} onClick={() => setDay(stepDay(mode, day, 1))}>
          ›
        </button>
        <span className="cal-title" aria-live="polite">
          {viewTitle(mode, day, weekStart)}
        </span>
        <div className="cal-modes" role="group" aria-label={t("Görünüm")}>
          {MODES.map((m) => (
            <button type="button" key={m} aria-pressed={mode === m} className={mode === m ? "on" : ""} onClick={() => setMode(m)}>
              {t(MODE_LABELS[m])}
            </button>
          ))}
        </div>
        <button type="button" onClick={() => importRef.current?.click()}>
          {t("İçe aktar")}
        </button>
        <button type="button" onClick={() => void exportCalendar(acc, null)}>
          {t("Dışa aktar")}
        </button>
        <button type="button" className="primary" onClick={newEvent}>
          {t("Yeni etkinlik")}
        </button>
        <IcsFileInput inputRef={importRef} account={acc} target={() => null} testId="cal-import-default" />
      </header>
      <div className="cal-body">
        <CalendarPanel account={acc} calendars={calendars} day={day} today={today} onPick={setDay} />
        <div className="cal-main">
          {cals.isError && <p className="form-error">{t("Takvim yüklenemedi")}</p>}
          {events.isError && <p className="form-error">{errorText(events.error)}</p>}
          {truncated && <p className="cal-truncated">{truncated}</p>}
          {mode === "month" && <MonthView {...viewProps} days={42} month={dayParts(day).m} />}
          {mode === "week" && <TimeGrid {...viewProps} days={7} />}
          {mode === "day" && <TimeGrid {...viewProps} days={1} />}
          {mode === "agenda" && <AgendaView {...viewProps} days={30} />}
        </div>
      </div>
      {detail && (
        <EventDetail
          item={detail}
          calendar={byId.get(detail.calendarId)}
          tz={tz}
          onClose={() => setDetail(null)}
          onEdit={() => {
            setEditor(editInit(detail, tz));
            setDetail(null);
          }}
          onDelete={() => void remove(detail)}
        />
      )}
      {editor && <EventEditor account={acc} init={editor} calendars={calendars} tz={tz} chooseScope={chooseScope} onClose={() => setEditor(null)} />}
      {scopeAsk && <ScopeDialog ask={scopeAsk} onDone={() => setScopeAsk(null)} />}
    </section>
  );
}
