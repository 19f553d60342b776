// Pure rules of a message's attachments and invitations in the reading pane:
// which files are dangerous, the type badge, what can be previewed, the
// archive's name, the invitation's texts and the calendar file handed to the
// computer's calendar program, and the name shown on a vCard's contact card.

import { formatTime, getDatePrefs, zonedParts, type DatePrefs } from "../core/datetime";
import { fileExtension } from "../core/fileTypes";
import { currentLanguage, t, type Language } from "../core/i18n";
import type { Attachment } from "./queries";
import { subjectFileName } from "./paneModel";

// --- attachments --------------------------------------------------------------------------

const DANGEROUS = new Set(
  (
    "exe scr com pif bat cmd js jse vbs vbe wsf wsh hta ps1 lnk msi cpl jar scf iso img vhd vhdx msix msixbundle appx " +
    "appxbundle appinstaller reg chm url library-ms settingcontent-ms xll msc one pkg dmg command terminal app"
  ).split(" "),
);

/**
 * Whether a file name runs a program when opened. Invisible format characters
 * (a right-to-left mark turning "exe.pdf" around) and the trailing dots and
 * spaces a file system drops are removed before the extension is read.
 */
export function isDangerous(filename: string): boolean {
  const name = filename.replace(/\p{Cf}/gu, "").replace(/[.\s]+$/u, "").toLowerCase();
  const dot = name.lastIndexOf(".");
  return dot >= 0 && DANGEROUS.has(name.slice(dot + 1));
}

const BADGE_COLOURS: Record<string, string> = {
  pdf: "#dc2626",
  xls: "#16a34a",
  xlsx: "#16a34a",
  csv: "#16a34a",
  doc: "#2563eb",
  docx: "#2563eb",
  ppt: "#ea580c",
  pptx: "#ea580c",
  zip: "#64748b",
  rar: "#64748b",
  png: "#7c3aed",
  jpg: "#7c3aed",
  jpeg: "#7c3aed",
  gif: "#7c3aed",
};

/** The type badge of an attachment: the extension in capitals (or "DOS") on its colour. */
export function badgeOf(filename: string): { label: string; colour: string } {
  const ext = fileExtension(filename);
  return { label: ext ? ext.toUpperCase() : t("DOS"), colour: BADGE_COLOURS[ext] ?? "#475569" };
}

const PREVIEWABLE = ["image/png", "image/jpeg", "image/jpg", "image/gif", "image/webp", "application/pdf"];
export const PREVIEW_LIMIT = 26214400;

/** Whether an attachment gets "Önizle": a picture or a PDF under 25 MiB. */
export function canPreview(a: Attachment): boolean {
  const type = (a.contentType ?? "").toLowerCase();
  return PREVIEWABLE.some((p) => type.startsWith(p)) && (a.size ?? 0) < PREVIEW_LIMIT;
}

/** The archive of all attachments: the subject (or "ekler") made a file name. */
export function zipFileName(subject: string | null | undefined): string {
  return subjectFileName(subject, "ekler", "zip");
}

/** How many attachments show before "+{n} ek daha". */
export const FIRST_ATTACHMENTS = 6;

const VCARD_TYPES = ["text/vcard", "text/x-vcard", "text/directory", "application/vcard"];

export function isVcard(a: Attachment): boolean {
  const type = (a.contentType ?? "").toLowerCase();
  const name = (a.filename ?? "").toLowerCase();
  return VCARD_TYPES.some((p) => type.startsWith(p)) || name.endsWith(".vcf") || name.endsWith(".vcard");
}

// --- contact cards ----------------------------------------------------------------------------

export interface CardContact {
  displayName?: string;
  firstName?: string;
  lastName?: string;
  nickname?: string;
  organization?: string;
  jobTitle?: string;
  emails?: { value?: string }[];
  phones?: { value?: string }[];
  exists?: boolean;
}

const firstValue = (list: { value?: string }[] | undefined) => (list ?? []).map((x) => (x?.value ?? "").trim()).find((v) => v) ?? "";

/** The name a contact card shows, from the fullest field the vCard has. */
export function cardName(c: CardContact): string {
  const whole = [c.firstName, c.lastName].map((x) => (x ?? "").trim()).filter(Boolean).join(" ");
  return (
    [c.displayName?.trim(), whole, c.nickname?.trim(), c.organization?.trim(), firstValue(c.emails), firstValue(c.phones)].find((v) => v) ??
    t("(adsız)")
  );
}

/** The toast after adding contacts from a vCard. */
export function addedText(added: number): string {
  if (added <= 0) return t("Bu kişiler zaten kayıtlı");
  if (added === 1) return t("Kişilere eklendi");
  return t("{n} kişi eklendi", { n: added });
}

// --- invitations --------------------------------------------------------------------------------

export type ReplyStatus = "accepted" | "tentative" | "declined";

export interface Invite {
  uid?: string;
  method?: string;
  summary?: string;
  start?: string;
  end?: string;
  allDay?: boolean;
  location?: string;
  description?: string;
  organizer?: { name?: string; email?: string } | null;
  recurring?: boolean;
  repeat?: { freq?: string; interval?: number; count?: number; until?: string } | null;
  cancelled?: boolean;
  myReply?: ReplyStatus;
  replier?: { name?: string; email?: string; status?: string } | null;
}

/** The invitation of a message detail, when it has the shape of one. */
export function inviteOf(value: unknown): Invite | null {
  return value && typeof value === "object" && !Array.isArray(value) ? (value as Invite) : null;
}

/** A received answer to an invitation the user sent, rather than an invitation. */
export const isReply = (inv: Invite) => (inv.method ?? "").toUpperCase() === "REPLY" && !!inv.replier;

/** The status of a received answer as the banner says it. */
export function replierStatusText(status: string | undefined): string {
  switch ((status ?? "").toUpperCase()) {
    case "ACCEPTED":
      return t("Katılıyor");
    case "TENTATIVE":
      return t("Belki");
    case "DECLINED":
      return t("Katılmıyor");
    default:
      return status ?? "";
  }
}

/** The line under "Katılacak mısınız?" once the user has answered. */
export function myReplyText(reply: string | undefined): string {
  if (reply === "accepted") return t("Katılıyorum dediniz");
  if (reply === "tentative") return t("Belki dediniz");
  if (reply === "declined") return t("Katılmıyorum dediniz");
  return t("Yanıt verdiniz");
}

const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A calendar date (all-day value) or an instant, or null when it cannot be read. */
function readWhen(value: string | undefined): { date: string } | { at: Date } | null {
  if (!value) return null;
  if (DATE_ONLY.test(value)) return { date: value };
  const at = new Date(value);
  return Number.isNaN(at.getTime()) ? null : { at };
}

/** Year, month and day of a value in the preferred zone (a date-only value as it is). */
function dayOf(value: string | undefined, p: DatePrefs): { year: number; month: number; day: number } | null {
  const w = readWhen(value);
  if (!w) return null;
  if ("date" in w) {
    const [, y, m, d] = DATE_ONLY.exec(w.date)!;
    return { year: Number(y), month: Number(m), day: Number(d) };
  }
  const z = zonedParts(w.at, p.timeZone);
  return { year: z.year, month: z.month, day: z.day };
}

const MONTHS_SHORT = ["OCA", "ŞUB", "MAR", "NİS", "MAY", "HAZ", "TEM", "AĞU", "EYL", "EKİ", "KAS", "ARA"];

/** The card's date badge: the month's abbreviation and the day. */
export function dateBadge(inv: Invite, p: DatePrefs = getDatePrefs()): { month: string; day: number } | null {
  const d = dayOf(inv.start, p);
  return d ? { month: t(MONTHS_SHORT[d.month - 1]), day: d.day } : null;
}

/** The day the calendar opens at for "Takvimde göster", as YYYY-MM-DD. */
export function calendarDay(value: string | undefined, p: DatePrefs = getDatePrefs()): string | null {
  const d = dayOf(value, p);
  return d ? `${d.year}-${String(d.month).padStart(2, "0")}-${String(d.day).padStart(2, "0")}` : null;
}

/** The card's time line: long weekday, day and month; all day or the times; the place. */
export function whenLine(inv: Invite, p: DatePrefs = getDatePrefs(), lang: Language = currentLanguage()): string {
  const start = readWhen(inv.start);
  if (!start) return inv.location ?? "";
  const day = new Intl.DateTimeFormat(lang === "en" ? "en-GB" : "tr-TR", {
    weekday: "long",
    day: "numeric",
    month: "long",
    timeZone: "date" in start ? "UTC" : p.timeZone,
  }).format("date" in start ? new Date(`${start.date}T00:00:00Z`) : start.at);
  let line = day;
  if (inv.allDay || "date" in start) line += ` · ${t("tüm gün")}`;
  else {
    line += ` · ${formatTime(start.at, p, lang)}`;
    const end = readWhen(inv.end);
    if (end && "at" in end) line += `–${formatTime(end.at, p, lang)}`;
  }
  if (inv.location) line += ` · ${inv.location}`;
  return line;
}

// --- the calendar file --------------------------------------------------------------------------

const pad2 = (n: number) => String(n).padStart(2, "0");

/** An instant in the basic UTC form YYYYMMDDTHHMMSSZ. */
function utcBasic(d: Date): string {
  return (
    `${d.getUTCFullYear()}${pad2(d.getUTCMonth() + 1)}${pad2(d.getUTCDate())}` +
    `T${pad2(d.getUTCHours())}${pad2(d.getUTCMinutes())}${pad2(d.getUTCSeconds())}Z`
  );
}

/** A text value of the calendar file: no control characters, its separators escaped. */
export function icsText(value: string): string {
  return (
    value
      // eslint-disable-next-line no-control-regex
      .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, "")
      .replace(/\\/g, "\\\\")
      .replace(/;/g, "\\;")
      .replace(/,/g, "\\,")
      .replace(/\r\n|\r|\n/g, "\\n")
  );
}

/** An all-day value (the date without hyphens) or an instant (basic UTC); null when unreadable. */
function icsWhen(value: string | undefined, allDay: boolean): { date: string } | { time: string } | null {
  const w = readWhen(value);
  if (!w) return null;
  if ("date" in w) return { date: w.date.replace(/-/g, "") };
  if (allDay) return { date: calendarDay(value, { ...getDatePrefs(), timeZone: "UTC" })!.replace(/-/g, "") };
  return { time: utcBasic(w.at) };
}

const whenLineOf = (name: "DTSTART" | "DTEND", w: { date: string } | { time: string }) =>
  "date" in w ? `${name};VALUE=DATE:${w.date}` : `${name}:${w.time}`;

/**
 * The invitation as a calendar file for the computer's calendar program, with
 * a reminder 15 minutes before; null when the start cannot be read.
 */
export function icsFile(inv: Invite, now: Date = new Date()): string | null {
  const allDay = !!inv.allDay;
  const start = icsWhen(inv.start, allDay);
  if (!start) return null;
  const lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Orvane//Masaustu//TR", "BEGIN:VEVENT"];
  lines.push(`UID:${icsText(inv.uid || `${now.getTime()}@orvane`)}`, `DTSTAMP:${utcBasic(now)}`, whenLineOf("DTSTART", start));
  const end = icsWhen(inv.end, allDay);
  if (end) lines.push(whenLineOf("DTEND", end));
  lines.push(`SUMMARY:${icsText(inv.summary || t("Etkinlik"))}`);
  if (inv.location) lines.push(`LOCATION:${icsText(inv.location)}`);
  if (inv.description) lines.push(`DESCRIPTION:${icsText(inv.description.slice(0, 4000))}`);
  const email = inv.organizer?.email ?? "";
  if (email && !/[\s:;"]/.test(email)) {
    // eslint-disable-next-line no-control-regex
    const cn = (inv.organizer?.name || email).replace(/["\u0000-\u001f\u007f]/g, "").slice(0, 200);
    lines.push(`ORGANIZER;CN="${cn}":mailto:${email}`);
  }
  const freq = (inv.repeat?.freq ?? "").replace(/[^a-z]/gi, "").toUpperCase();
  if (inv.repeat && freq) {
    let rule = `RRULE:FREQ=${freq};INTERVAL=${Math.max(1, Math.floor(Number(inv.repeat.interval) || 1))}`;
    const until = icsWhen(inv.repeat.until, false);
    if (Number(inv.repeat.count) > 0) rule += `;COUNT=${Math.floor(Number(inv.repeat.count))}`;
    else if (until) rule += `;UNTIL=${"date" in until ? until.date : until.time}`;
    lines.push(rule);
  }
  lines.push("BEGIN:VALARM", "TRIGGER:-PT15M", "ACTION:DISPLAY", "DESCRIPTION:Hatırlatma", "END:VALARM", "END:VEVENT", "END:VCALENDAR");
  return lines.join("\r\n");
}
