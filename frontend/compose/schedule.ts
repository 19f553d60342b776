// When a scheduled message goes out: the menu's preset times, the picker's
// first value and its limits. Times are wall-clock times in the user's time
// zone; "now" is the server-corrected clock.

import { daysFrom, wallTimeToInstant, zonedParts } from "../core/datetime";

const HOUR = 3600000;
const DAY = 24 * HOUR;
const pad = (n: number) => String(n).padStart(2, "0");

export interface SchedulePreset {
  label: string;
  hint: string;
  at: number;
}

/** The menu's times, as they stand at `now` in `zone`. */
export function schedulePresets(now: number, zone: string): SchedulePreset[] {
  const { today: p, day, at } = daysFrom(now, zone);
  const out: SchedulePreset[] = [];
  if (p.hour < 17) out.push({ label: "Bu akşam", hint: "18:00", at: at(0, 18) });
  out.push({ label: "Yarın sabah", hint: "08:00", at: at(1, 8) });
  out.push({ label: "Yarın öğleden sonra", hint: "13:00", at: at(1, 13) });
  // The next Monday; from a Monday, the one a week later.
  const toMonday = (8 - p.weekday) % 7 || 7;
  const monday = day(toMonday);
  out.push({ label: "Pazartesi sabah", hint: `${pad(monday.d)}.${pad(monday.m)} 08:00`, at: at(toMonday, 8) });
  return out;
}

/** A time the service takes: more than a minute and less than 366 days ahead. */
export function schedulable(at: number, now: number): boolean {
  return Number.isFinite(at) && at - now > 60000 && at - now < 366 * DAY;
}

/** The picker's first value: an hour from now, down to the full hour, as a local date-time field reads it. */
export function pickerStart(now: number, zone: string): string {
  const p = zonedParts(new Date(now + HOUR), zone);
  return `${p.year}-${pad(p.month)}-${pad(p.day)}T${pad(p.hour)}:00`;
}

/** The instant of a date-time field's value ("yyyy-mm-ddThh:mm") in `zone`; NaN when it is not one. */
export function pickerInstant(value: string, zone: string): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/.exec(value);
  if (!m) return NaN;
  const [y, mo, d, h, mi] = m.slice(1).map(Number);
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59) return NaN;
  return wallTimeToInstant(y, mo, d, h, mi, zone);
}

/** An instant as a date-time field reads it ("yyyy-mm-ddThh:mm") in `zone`. */
export function fieldValue(at: number, zone: string): string {
  const p = zonedParts(new Date(at), zone);
  return `${p.year}-${pad(p.month)}-${pad(p.day)}T${pad(p.hour)}:${pad(p.minute)}`;
}

/** A new time for a send: more than a minute after server now; there is no upper limit here. */
export function newTimeAllowed(at: number, now: number): boolean {
  return Number.isFinite(at) && at - now > 60000;
}
