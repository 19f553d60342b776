// The detail card of an occurrence: its time, recurrence, place, link, reminders, people
// and description, with edit and delete unless its calendar is a subscription.

import { openExternal } from "../../core/files";
import { t } from "../../core/i18n";
import { ATTENDEE_STATUS, dayInZone, describeRule, hhmm, longDate, MY_STATUS, minutesInZone, reminderLabel, spanOf, addDays, type Calendar, type Occurrence } from "./model";

function Linked({ text }: { text: string }) {
  const parts = text.split(/(https?:\/\/[^\s<>"]+)/g);
  return (
    <>
      {parts.map((p, i) =>
        i % 2 ? (
          <a key={i} href={p} onClick={(e) => (e.preventDefault(), void openExternal(p))}>
            {p}
          </a>
        ) : (
          p
        ),
      )}
    </>
  );
}

export function timeLine(o: Occurrence, tz: string): string {
  if (o.allDay) {
    const first = o.start.slice(0, 10), last = addDays(o.end.slice(0, 10), -1);
    return `${first >= last ? longDate(first) : `${longDate(first)} – ${longDate(last)}`} · ${t("tüm gün")}`;
  }
  const s = spanOf(o, tz);
  const a = dayInZone(s.start, tz), b = dayInZone(s.end, tz);
  const ta = hhmm(minutesInZone(s.start, tz)), tb = hhmm(minutesInZone(s.end, tz));
  return a === b ? `${longDate(a)} · ${ta}–${tb}` : `${longDate(a)} ${ta} – ${longDate(b)} ${tb}`;
}

export function EventDetail({
  item,
  calendar,
  tz,
  onEdit,
  onDelete,
  onClose,
}: {
  item: Occurrence;
  calendar: Calendar | undefined;
  tz: string;
  onEdit: () => void;
  onDelete: () => void;
  onClose: () => void;
}) {
  const readOnly = !!calendar?.readOnly;
  const cancelled = item.status === "cancelled";
  return (
    <div className="overlay" onClick={onClose} onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), onClose())}>
      <div className="dialog cal-detail" role="dialog" aria-modal="true" aria-label={item.title || t("(başlıksız)")} onClick={(e) => e.stopPropagation()}>
        <h2 className={cancelled ? "cancelled" : ""}>{item.title || t("(başlıksız)")}</h2>
        {readOnly && calendar?.subscription && (
          <p className="muted">{t("Abonelik takvimi ({host}): salt okunur, kaynağından güncellenir.", { host: calendar.subscription.host })}</p>
        )}
        {cancelled && <p className="form-error">{t("Bu etkinlik iptal edildi")}</p>}
        <p className="cal-detail-time">{timeLine(item, tz)}</p>
        {item.rrule && (
          <p className="muted">
            {describeRule(item.rrule)}
            {item.exception ? t(" · bu tekrar değiştirildi") : ""}
          </p>
        )}
        {!item.allDay && item.tz && item.tz !== tz && (
          <p className="muted">
            {t("Saat dilimi:")} {item.tz}
          </p>
        )}
        {item.location && <p>{item.location}</p>}
        {item.url && (
          <p>
            <a href={item.url} onClick={(e) => (e.preventDefault(), void openExternal(item.url))}>
              {item.url}
            </a>
          </p>
        )}
        {item.reminders.length > 0 && <p className="muted">{item.reminders.map((m) => reminderLabel(m, item.allDay)).join(", ")}</p>}
        {item.organizer && (
          <p>
            {t("Düzenleyen:")} {item.organizer.name || item.organizer.email}
          </p>
        )}
        {item.organizer && (
          <p>
            {t("Yanıtınız:")} {t(MY_STATUS[item.myStatus] ?? MY_STATUS["needs-action"])}
          </p>
        )}
        {item.attendees.length > 0 && (
          <ul className="cal-attendees">
            {item.attendees.slice(0, 30).map((a) => (
              <li key={a.email}>
                {a.name || a.email} <span className="muted">{t(ATTENDEE_STATUS[a.status] ?? ATTENDEE_STATUS["NEEDS-ACTION"])}</span>
              </li>
            ))}
            {item.attendees.length > 30 && <li className="muted">{t("+{n} kişi daha", { n: item.attendees.length - 30 })}</li>}
          </ul>
        )}
        {item.description && (
          <p className="cal-description">
            <Linked text={item.description} />
          </p>
        )}
        <p className="muted cal-detail-foot">
          {calendar?.name ?? ""} · {item.busy ? t("Meşgul") : t("Boş")}
        </p>
        <div className="dialog-buttons">
          {!readOnly && (
            <>
              <button type="button" className="danger" onClick={onDelete}>
                {t("Sil")}
              </button>
              <button type="button" onClick={onEdit}>
                {t("Düzenle")}
              </button>
            </>
          )}
          <button type="button" className="primary" autoFocus onClick={onClose}>
            {t("Kapat")}
          </button>
        </div>
      </div>
    </div>
  );
}
