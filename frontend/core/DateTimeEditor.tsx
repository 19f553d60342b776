// The editor of the date and time preferences: time zone, date format, 12 or
// 24 hours and the first day of the week, with a preview of the result.

import { useMemo } from "react";
import { DATE_FORMATS, formatDate, formatTime, isKnownZone, type DatePrefs } from "./datetime";
import { t, useLanguage } from "./i18n";

const COMMON_ZONES = ["Europe/Istanbul", "UTC", "Europe/London", "Europe/Berlin", "Europe/Moscow", "Asia/Dubai", "America/New_York"];

function zoneList(current: string): string[] {
  let all: string[] = [];
  try {
    all = (Intl as unknown as { supportedValuesOf?: (k: string) => string[] }).supportedValuesOf?.("timeZone") ?? [];
  } catch {
    all = [];
  }
  const list = all.length ? all : COMMON_ZONES.filter(isKnownZone);
  return list.includes(current) ? list : [current, ...list];
}

export function DateTimeEditor({ value, onChange }: { value: DatePrefs; onChange: (v: DatePrefs) => void }) {
  const lang = useLanguage();
  const zones = useMemo(() => zoneList(value.timeZone), [value.timeZone]);
  const now = new Date();
  const set = (patch: Partial<DatePrefs>) => onChange({ ...value, ...patch });
  return (
    <div className="datetime-editor">
      <label className="field">
        <span>{t("Saat dilimi")}</span>
        <select value={value.timeZone} onChange={(e) => set({ timeZone: e.target.value })}>
          {zones.map((z) => (
            <option key={z} value={z}>
              {z}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        <span>{t("Tarih biçimi")}</span>
        <select value={value.dateFormat} onChange={(e) => set({ dateFormat: e.target.value as DatePrefs["dateFormat"] })}>
          {DATE_FORMATS.map((f) => (
            <option key={f} value={f}>
              {formatDate(now, { ...value, dateFormat: f }, lang)}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        <span>{t("Saat biçimi")}</span>
        <select value={value.hour12 ? "12" : "24"} onChange={(e) => set({ hour12: e.target.value === "12" })}>
          <option value="24">{t("24 saat")}</option>
          <option value="12">{t("12 saat (ÖÖ/ÖS)")}</option>
        </select>
      </label>
      <label className="field">
        <span>{t("Haftanın ilk günü")}</span>
        <select value={value.weekStart} onChange={(e) => set({ weekStart: Number(e.target.value) as DatePrefs["weekStart"] })}>
          <option value={1}>{t("Pazartesi")}</option>
          <option value={0}>{t("Pazar")}</option>
          <option value={6}>{t("Cumartesi")}</option>
        </select>
      </label>
      <p className="muted" data-part="datetime-preview">
        {t("Örnek: {date} {time}", { date: formatDate(now, value, lang), time: formatTime(now, value, lang) })}
      </p>
    </div>
  );
}
