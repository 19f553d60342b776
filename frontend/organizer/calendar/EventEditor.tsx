// The event editor: a new event or a change to one, with its recurrence, reminders,
// attendees and calendar; a changed series asks which occurrences the change is for.

import { useState } from "react";
import { errorText } from "../../core/api";
import { t } from "../../core/i18n";
import { FormDialog, toast } from "../../core/ui";
import { calendarApi, type EventBody, type Scope } from "./api";
import {
  addDays,
  ALL_DAY_REMINDERS,
  buildRule,
  COLORS,
  dayInZone,
  dayParts,
  daysBetween,
  describeRule,
  hhmm,
  minutesInZone,
  nthWeekday,
  parseRule,
  reminderLabel,
  spanOf,
  TIMED_REMINDERS,
  WEEKDAY_CODES,
  weekdayName,
  weekdayOf,
  zonedMs,
  type Calendar,
  type Day,
  type Occurrence,
  type Rule,
} from "./model";

export interface EditorInit {
  /** The occurrence edited; absent for a new event. */
  item?: Occurrence;
  allDay: boolean;
  startDay: Day;
  endDay: Day; // inclusive for all-day events
  startMin: number;
  endMin: number;
}

type Repeat = "none" | "daily" | "weekdays" | "weekly" | "monthlyDay" | "monthlyNth" | "yearly" | "custom" | "keep";

const ADDRESS = /^[^\s@,;<>"]+@[^\s@,;<>"]+\.[^\s@,;<>"]+$/;

/** The addresses of the attendee field: split on commas, semicolons and spaces, lower-cased, valid only, at most 100. */
export function parseAttendees(text: string): string[] {
  const out: string[] = [];
  for (const part of text.split(/[,;\s]+/)) {
    const a = part.trim().toLowerCase();
    if (a && ADDRESS.test(a) && !out.includes(a)) out.push(a);
  }
  return out.slice(0, 100);
}

/** A link with https:// added when it has no scheme; null when it is no web address. */
export function normaliseLink(text: string): string | null {
  const s = text.trim();
  if (!s) return "";
  const withScheme = /^[a-z][a-z0-9+.-]*:/i.test(s) ? s : `https://${s}`;
  try {
    const u = new URL(withScheme);
    return (u.protocol === "http:" || u.protocol === "https:") && u.hostname.includes(".") ? withScheme : null;
  } catch {
    return null;
  }
}

function repeatOf(rrule: string | null): Repeat {
  if (!rrule) return "none";
  const r = parseRule(rrule);
  if (!r) return "keep";
  return "custom";
}

function ruleFor(repeat: Repeat, custom: Rule, start: Day): Rule | null {
  const base: Rule = { freq: "DAILY", interval: 1, byDay: [], byMonthDay: null, count: null, until: null };
  switch (repeat) {
    case "daily":
      return base;
    case "weekdays":
      return { ...base, freq: "WEEKLY", byDay: ["MO", "TU", "WE", "TH", "FR"] };
    case "weekly":
      return { ...base, freq: "WEEKLY", byDay: [WEEKDAY_CODES[weekdayOf(start)]] };
    case "monthlyDay":
      return { ...base, freq: "MONTHLY", byMonthDay: dayParts(start).d };
    case "monthlyNth":
      return { ...base, freq: "MONTHLY", byDay: [nthWeekday(start)] };
    case "yearly":
      return { ...base, freq: "YEARLY" };
    case "custom":
      return custom;
    default:
      return null;
  }
}

const ORD = (code: string) => {
  const n = Number(code.slice(0, -2));
  return n === -1 ? t("son") : `${n}.`;
};

export function EventEditor({
  account,
  init,
  calendars,
  tz,
  chooseScope,
  onClose,
}: {
  account: string;
  init: EditorInit;
  calendars: Calendar[];
  tz: string;
  chooseScope: (title: string, allowThis: boolean) => Promise<Scope | null>;
  onClose: () => void;
}) {
  const item = init.item;
  const [title, setTitle] = useState(item?.title ?? "");
  const [allDay, setAllDay] = useState(init.allDay);
  const [startDay, setStartDay] = useState(init.startDay);
  const [endDay, setEndDay] = useState(init.endDay);
  const [startMin, setStartMin] = useState(init.startMin);
  const [endMin, setEndMin] = useState(init.endMin);
  const [repeat, setRepeat] = useState<Repeat>(repeatOf(item?.rrule ?? null));
  const [custom, setCustom] = useState<Rule>(
    (item?.rrule && parseRule(item.rrule)) || { freq: "WEEKLY", interval: 1, byDay: [], byMonthDay: null, count: null, until: null },
  );
  const [reminders, setReminders] = useState<number[]>(item?.reminders ?? (init.allDay ? [] : [15]));
  const [location, setLocation] = useState(item?.location ?? "");
  const [url, setUrl] = useState(item?.url ?? "");
  const [attendees, setAttendees] = useState((item?.attendees ?? []).map((a) => a.email).join(", "));
  const [description, setDescription] = useState(item?.description ?? "");
  const writable = calendars.filter((c) => !c.readOnly || c.id === item?.calendarId);
  const [calendarId, setCalendarId] = useState(item?.calendarId ?? (calendars.find((c) => c.isDefault && !c.readOnly) ?? writable[0])?.id ?? "");
  const [color, setColor] = useState<string | null>(item?.color ?? null);
  const [busy, setBusy] = useState(item?.busy ?? !init.allDay);
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);

  const offered = (allDay ? ALL_DAY_REMINDERS : TIMED_REMINDERS).filter((m) => !reminders.includes(m));
  const rule = ruleFor(repeat, custom, startDay);
  const rrule = repeat === "keep" ? item?.rrule ?? null : rule ? buildRule(rule, startDay, allDay, tz) : null;
  const ruleChanged = (rrule ?? null) !== (item?.rrule ?? null) && !(repeat === "custom" && item?.rrule && rrule === buildRule(parseRule(item.rrule)!, startDay, allDay, tz));

  const moveStartDay = (d: Day) => {
    if (!d) return;
    setEndDay(addDays(endDay, daysBetween(startDay, d)));
    setStartDay(d);
  };
  const moveStartMin = (m: number) => {
    const dur = daysBetween(startDay, endDay) * 1440 + endMin - startMin;
    const end = m + dur;
    setEndDay(addDays(startDay, Math.floor(end / 1440)));
    setEndMin(((end % 1440) + 1440) % 1440);
    setStartMin(m);
  };

  const save = async () => {
    setError("");
    const start = allDay ? startDay : new Date(zonedMs(startDay, startMin, tz)).toISOString();
    const end = allDay ? addDays(endDay, 1) : new Date(zonedMs(endDay, endMin, tz)).toISOString();
    if ((allDay && endDay < startDay) || (!allDay && Date.parse(end) < Date.parse(start))) return setError(t("Bitiş başlangıçtan önce olamaz"));
    const link = normaliseLink(url);
    if (link === null) return setError(t("Bağlantı geçerli bir web adresi olmalı"));
    const known = new Map((item?.attendees ?? []).map((a) => [a.email, a]));
    const body: EventBody = {
      title: title.trim(),
      location: location.trim(),
      description,
      url: link,
      allDay,
      start,
      end,
      color,
      busy,
      reminders: [...reminders].sort((a, b) => a - b),
      attendees: parseAttendees(attendees).map((email) => known.get(email) ?? { email, name: "", status: "NEEDS-ACTION" }),
      calendarId,
      tz: item?.tz ?? tz,
    };
    if (!item || ruleChanged) body.rrule = rrule;
    setSaving(true);
    try {
      if (!item) {
        await calendarApi.createEvent(account, body);
        toast.ok(t("Etkinlik eklendi"));
      } else if (!item.recurring) {
        await calendarApi.updateEvent(account, item.id, { ...body, scope: "all" });
        toast.ok(t("Etkinlik güncellendi"));
      } else {
        const scope = await chooseScope(t("Tekrarlanan etkinliği düzenle"), !ruleChanged);
        if (!scope) return;
        const patch: Partial<EventBody> & { scope: Scope; occurrence: string | null } = { ...body, scope, occurrence: item.occurrence };
        if (scope === "this") {
          delete patch.rrule;
          delete patch.calendarId;
        }
        await calendarApi.updateEvent(account, item.seriesId ?? item.id, patch);
        toast.ok(t("Etkinlik güncellendi"));
      }
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const weekday = weekdayName(weekdayOf(startDay));
  return (
    <FormDialog
      title={item ? t("Etkinliği düzenle") : t("Yeni etkinlik")}
      className="cal-editor"
      submitLabel={t("Kaydet")}
      canSubmit={!saving}
      onSubmit={() => void save()}
      onClose={onClose}
    >
      <input autoFocus aria-label={t("Başlık")} placeholder={t("Başlık ekleyin")} maxLength={300} value={title} onChange={(e) => setTitle(e.target.value)} />
      <label className="cal-switch">
        <input
          type="checkbox"
          checked={allDay}
          onChange={(e) => {
            const on = e.target.checked;
            setAllDay(on);
            setReminders(on ? [] : [15]);
            setBusy(!on);
            if (!on) {
              setStartMin(540);
              setEndMin(600);
              setEndDay(startDay);
            }
          }}
        />
        {t("Tüm gün")}
      </label>
      <div className="cal-editor-times">
        <input type="date" aria-label={t("Başlangıç tarihi")} value={startDay} onChange={(e) => moveStartDay(e.target.value)} />
        {!allDay && <TimeSelect label={t("Başlangıç saati")} value={startMin} onChange={moveStartMin} />}
        <span>–</span>
        <input type="date" aria-label={t("Bitiş tarihi")} value={endDay} onChange={(e) => e.target.value && setEndDay(e.target.value)} />
        {!allDay && <TimeSelect label={t("Bitiş saati")} value={endMin} onChange={setEndMin} />}
      </div>
      <select aria-label={t("Tekrar")} value={repeat} onChange={(e) => setRepeat(e.target.value as Repeat)}>
        <option value="none">{t("Tekrarlanmaz")}</option>
        <option value="daily">{t("Her gün")}</option>
        <option value="weekdays">{t("Hafta içi her gün")}</option>
        <option value="weekly">{t("Her hafta {day}", { day: weekday })}</option>
        <option value="monthlyDay">{t("Her ay {n}. gün", { n: dayParts(startDay).d })}</option>
        <option value="monthlyNth">{t("Her ay {nth} {day}", { nth: ORD(nthWeekday(startDay)), day: weekday })}</option>
        <option value="yearly">{t("Her yıl")}</option>
        <option value="custom">{t("Özel…")}</option>
        {item?.rrule && !parseRule(item.rrule) && <option value="keep">{t("Mevcut kural: {rule}", { rule: item.rrule })}</option>}
      </select>
      {repeat === "custom" && <CustomRule rule={custom} setRule={setCustom} start={startDay} />}
      {rrule && <p className="muted cal-rule-text">{describeRule(rrule)}</p>}
      <div className="cal-reminder-chips" aria-label={t("Hatırlatmalar")}>
        {[...reminders].sort((a, b) => a - b).map((m) => (
          <span key={m} className="cal-tag">
            {reminderLabel(m, allDay)}
            <button type="button" aria-label={t("Kaldır")} onClick={() => setReminders(reminders.filter((x) => x !== m))}>
              ×
            </button>
          </span>
        ))}
        {reminders.length < 5 && offered.length > 0 && (
          <select aria-label={t("Hatırlatma ekle")} value="" onChange={(e) => e.target.value && setReminders([...reminders, Number(e.target.value)])}>
            <option value="">{reminders.length ? t("+ Hatırlatma") : t("Hatırlatma ekle")}</option>
            {offered.map((m) => (
              <option key={m} value={m}>
                {reminderLabel(m, allDay)}
              </option>
            ))}
          </select>
        )}
      </div>
      <input aria-label={t("Yer")} placeholder={t("Yer")} maxLength={300} value={location} onChange={(e) => setLocation(e.target.value)} />
      <input aria-label={t("Bağlantı")} placeholder={t("Bağlantı (ör. toplantı adresi)")} maxLength={2000} value={url} onChange={(e) => setUrl(e.target.value)} />
      <input aria-label={t("Katılımcılar")} placeholder={t("Katılımcılar (e-posta, virgülle)")} value={attendees} onChange={(e) => setAttendees(e.target.value)} />
      <p className="muted">{t("Davet e-postası gönderilmez; yalnız etkinliğe not olarak eklenir.")}</p>
      <textarea aria-label={t("Açıklama")} placeholder={t("Açıklama")} maxLength={10000} rows={3} value={description} onChange={(e) => setDescription(e.target.value)} />
      <div className="cal-editor-row">
        <select aria-label={t("Takvim")} value={calendarId} disabled={!!item?.exception} onChange={(e) => setCalendarId(e.target.value)}>
          {writable.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
        <select aria-label={t("Renk")} value={color ?? ""} onChange={(e) => setColor(e.target.value || null)}>
          <option value="">{t("Takvim rengi")}</option>
          {COLORS.map((c) => (
            <option key={c} value={c} style={{ color: c }}>
              ■ {c}
            </option>
          ))}
        </select>
        <select aria-label={t("Durum")} value={busy ? "busy" : "free"} onChange={(e) => setBusy(e.target.value === "busy")}>
          <option value="busy">{t("Meşgul")}</option>
          <option value="free">{t("Boş")}</option>
        </select>
      </div>
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
    </FormDialog>
  );
}

const TIME_OPTIONS = Array.from({ length: 96 }, (_, i) => i * 15);

/** A time of day in quarter hours, plus the value itself when it falls between them. */
function TimeSelect({ label, value, onChange }: { label: string; value: number; onChange: (m: number) => void }) {
  return (
    <select aria-label={label} value={value} onChange={(e) => onChange(Number(e.target.value))}>
      {[...new Set([...TIME_OPTIONS, value])].sort((a, b) => a - b).map((m) => (
        <option key={m} value={m}>
          {hhmm(m)}
        </option>
      ))}
    </select>
  );
}

function CustomRule({ rule, setRule, start }: { rule: Rule; setRule: (r: Rule) => void; start: Day }) {
  const ends = rule.count ? "count" : rule.until ? "until" : "never";
  const units = { DAILY: "günde", WEEKLY: "haftada", MONTHLY: "ayda", YEARLY: "yılda" } as const;
  return (
    <fieldset className="cal-custom-rule">
      <div className="cal-editor-row">
        <span>{t("Her")}</span>
        <input
          type="number"
          min={1}
          max={999}
          aria-label={t("Aralık")}
          value={rule.interval}
          onChange={(e) => setRule({ ...rule, interval: Math.min(999, Math.max(1, Number(e.target.value) || 1)) })}
        />
        <select aria-label={t("Birim")} value={rule.freq} onChange={(e) => setRule({ ...rule, freq: e.target.value as Rule["freq"], byDay: [], byMonthDay: null })}>
          {Object.entries(units).map(([k, v]) => (
            <option key={k} value={k}>
              {t(v)}
            </option>
          ))}
        </select>
        <span>{t("bir")}</span>
      </div>
      {rule.freq === "WEEKLY" && (
        <div className="cal-editor-row" role="group" aria-label={t("Günler")}>
          {[1, 2, 3, 4, 5, 6, 0].map((w) => {
            const code = WEEKDAY_CODES[w];
            const on = rule.byDay.includes(code);
            return (
              <button type="button" key={code} aria-pressed={on} className={on ? "on" : ""} onClick={() => setRule({ ...rule, byDay: on ? rule.byDay.filter((c) => c !== code) : [...rule.byDay, code] })}>
                {weekdayName(w).slice(0, 2)}
              </button>
            );
          })}
        </div>
      )}
      {rule.freq === "MONTHLY" && (
        <select
          aria-label={t("Ayın günü")}
          value={rule.byDay.length ? "nth" : "day"}
          onChange={(e) => setRule({ ...rule, byDay: e.target.value === "nth" ? [nthWeekday(start)] : [], byMonthDay: e.target.value === "nth" ? null : dayParts(start).d })}
        >
          <option value="day">{t("Ayın {n}. günü", { n: dayParts(start).d })}</option>
          <option value="nth">{t("Ayın {nth} {day} günü", { nth: ORD(nthWeekday(start)), day: weekdayName(weekdayOf(start)) })}</option>
        </select>
      )}
      <div className="cal-editor-row">
        <select
          aria-label={t("Bitiş")}
          value={ends}
          onChange={(e) => {
            const v = e.target.value;
            if (v === "never") setRule({ ...rule, count: null, until: null });
            if (v === "count") setRule({ ...rule, count: 10, until: null });
            if (v === "until") setRule({ ...rule, count: null, until: addDays(start, 90).replace(/-/g, "") });
          }}
        >
          <option value="never">{t("Hiç")}</option>
          <option value="count">{t("Belirli sayıda")}</option>
          <option value="until">{t("Tarihte")}</option>
        </select>
        {ends === "count" && (
          <>
            <input type="number" min={1} max={5000} aria-label={t("Kez")} value={rule.count ?? 1} onChange={(e) => setRule({ ...rule, count: Math.min(5000, Math.max(1, Number(e.target.value) || 1)) })} />
            <span>{t("kez")}</span>
          </>
        )}
        {ends === "until" && (
          <input
            type="date"
            aria-label={t("Son tarih")}
            min={start}
            value={`${rule.until!.slice(0, 4)}-${rule.until!.slice(4, 6)}-${rule.until!.slice(6, 8)}`}
            onChange={(e) => e.target.value && e.target.value >= start && setRule({ ...rule, until: e.target.value.replace(/-/g, "") })}
          />
        )}
      </div>
    </fieldset>
  );
}

/** The editor's start for an occurrence being changed. */
export function editInit(item: Occurrence, tz: string): EditorInit {
  if (item.allDay) return { item, allDay: true, startDay: item.start.slice(0, 10), endDay: addDays(item.end.slice(0, 10), -1), startMin: 540, endMin: 600 };
  const s = spanOf(item, tz);
  return { item, allDay: false, startDay: dayInZone(s.start, tz), endDay: dayInZone(s.end, tz), startMin: minutesInZone(s.start, tz), endMin: minutesInZone(s.end, tz) };
}
