// The mailbox section's pure pieces: the auto-reply's end date in the
// user's time zone and the body of its save.

import { wallTimeToInstant, zonedParts } from "../../core/datetime";

/** "yyyy-mm-dd" of an instant (Unix seconds) in a zone. */
export function dateInZone(seconds: number, zone: string): string {
  const p = zonedParts(new Date(seconds * 1000), zone);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${p.year}-${pad(p.month)}-${pad(p.day)}`;
}

/** Unix seconds of 23:59:59 on a "yyyy-mm-dd" day in a zone; null for no date. */
export function endOfDay(date: string, zone: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return null;
  return Math.floor(wallTimeToInstant(Number(m[1]), Number(m[2]), Number(m[3]), 23, 59, zone) / 1000) + 59;
}

export interface AutoReplyForm {
  enabled: boolean;
  subject: string;
  body: string;
  stop: string;
}

export function autoReplyBody(f: AutoReplyForm, fromName: string, nowMs: number, zone: string) {
  return {
    enabled: f.enabled,
    subject: f.subject,
    body: f.body,
    fromName,
    start: f.enabled ? Math.floor(nowMs / 1000) : null,
    stop: endOfDay(f.stop, zone),
  };
}
