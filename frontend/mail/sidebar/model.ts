// What the side bar's boxes and the top bar's compact item show, as plain functions: the
// weather's icon and figures, the rates' numbers and badges, the news items' links and ages,
// and the sign-ins' device names and times.

import { formatTime, getDatePrefs, MONTHS, zonedParts } from "../../core/datetime";
import { currentLanguage, t, type Language } from "../../core/i18n";
import type { Rate, SignInRecord, WeatherAnswer } from "../../core/widgets";

/** The icon of a condition code; at night a clear sky is a moon and a few clouds a cloud. */
export function weatherIcon(code: number, night: boolean): string {
  if (code >= 200 && code < 300) return "⛈";
  if (code >= 300 && code < 400) return "🌦";
  if (code >= 500 && code < 600) return "🌧";
  if (code >= 600 && code < 700) return "❄";
  if (code >= 700 && code < 800) return "🌫";
  if (code === 800) return night ? "🌙" : "☀";
  if (code === 801 || code === 802) return night ? "☁" : "⛅";
  return "☁";
}

const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export const temperatureText = (v: number | null | undefined) => (isNum(v) ? `${Math.round(v)}°` : "–");

/** Metric wind comes in m/s and is shown in km/h; imperial comes and is shown in mph. */
export function windText(w: Pick<WeatherAnswer, "wind" | "units">): string {
  if (!isNum(w.wind)) return "–";
  return w.units === "imperial" ? `${Math.round(w.wind)} ${t("mil/sa")}` : `${Math.round(w.wind * 3.6)} ${t("km/sa")}`;
}

const locale = (lang: Language) => (lang === "en" ? "en-GB" : "tr-TR");

/** A rate in the interface language's numbers: four decimals below 1, two otherwise. */
export function rateText(v: number | null | undefined, lang: Language = currentLanguage()): string {
  if (!isNum(v)) return "–";
  const digits = Math.abs(v) < 1 ? 4 : 2;
  return new Intl.NumberFormat(locale(lang), { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(v);
}

/** The top bar's shorter value: 1000 or more rounded to a whole number. */
export function compactRateText(v: number | null | undefined, lang: Language = currentLanguage()): string {
  if (!isNum(v)) return "–";
  if (Math.abs(v) >= 1000) return new Intl.NumberFormat(locale(lang), { maximumFractionDigits: 0 }).format(v);
  return rateText(v, lang);
}

/** The one value the top bar shows of a rate: the rate, else the selling, else the buying price. */
export const topValue = (r: Rate) => r.rate ?? r.sell ?? r.buy;

const BADGES: Record<string, [string, string]> = {
  USD: ["$", "#15803d"],
  EUR: ["€", "#1d4ed8"],
  GBP: ["£", "#7c3aed"],
  XAU: ["Au", "#a16207"],
  XAG: ["Ag", "#5b6a7e"],
  BTC: ["B", "#f7931a"],
  ETH: ["Ξ", "#627eea"],
  CHF: ["₣", "#dc2626"],
  JPY: ["¥", "#be123c"],
  CNY: ["¥", "#b91c1c"],
  RUB: ["₽", "#0369a1"],
  SAR: ["﷼", "#047857"],
  AED: ["د", "#0f766e"],
  QAR: ["ق", "#7f1d1d"],
  KWD: ["د", "#166534"],
  AZN: ["₼", "#0e7490"],
  CAD: ["$", "#b91c1c"],
  AUD: ["$", "#1e40af"],
  SEK: ["kr", "#1d4ed8"],
  NOK: ["kr", "#b91c1c"],
  DKK: ["kr", "#be123c"],
  PLN: ["zł", "#be123c"],
  RON: ["L", "#1e3a8a"],
  BGN: ["лв", "#15803d"],
};

/** The round badge of a currency: its symbol and colour, else its first letter on grey. */
export function rateBadge(code: string): { symbol: string; color: string } {
  const b = BADGES[code];
  return b ? { symbol: b[0], color: b[1] } : { symbol: code.slice(0, 1), color: "#64748b" };
}

/** Gold and silver by name, anything else by its code. */
export function rateName(code: string): string {
  if (code === "XAU") return t("Altın");
  if (code === "XAG") return t("Gümüş");
  return code;
}

/** A news item's link as a web address to open (https when it names no scheme), or null. */
export function newsHref(link: string | null | undefined): string | null {
  if (!link) return null;
  const raw = link.trim();
  const withScheme = /^[a-z][a-z0-9+.-]*:/i.test(raw) ? raw : `https://${raw.replace(/^\/+/, "")}`;
  try {
    const u = new URL(withScheme);
    if ((u.protocol !== "https:" && u.protocol !== "http:") || !u.hostname.includes(".")) return null;
    return u.toString();
  } catch {
    return null;
  }
}

/** How old a news item is: "şimdi", "{n} dk", "{n} sa", else its day and month. */
export function newsAge(date: number | null, now: number, lang: Language = currentLanguage()): string {
  if (!isNum(date)) return "";
  const ago = Math.max(0, now - date);
  if (ago < 60_000) return t("şimdi");
  if (ago < 3_600_000) return t("{n} dk", { n: Math.floor(ago / 60_000) });
  if (ago < 86_400_000) return t("{n} sa", { n: Math.floor(ago / 3_600_000) });
  const z = zonedParts(new Date(date), getDatePrefs().timeZone);
  return `${z.day} ${MONTHS[lang][z.month - 1]}`;
}

const PLATFORMS: Record<string, string> = {
  ios: "iPhone / iPad",
  android: "Android",
  windows: "Windows",
  macos: "Mac",
  web: "Web",
  preview: "Mobil önizleme",
};

/** The device of a sign-in: its own name, else its platform's. */
export function signInDevice(s: Pick<SignInRecord, "name" | "platform">): string {
  if (s.name) return s.name;
  const p = PLATFORMS[s.platform];
  return p ? t(p) : t("Cihaz");
}

/** The day, short month, hour and minute of a sign-in. */
export function signInTime(at: number, lang: Language = currentLanguage()): string {
  const prefs = getDatePrefs();
  const d = new Date(at);
  const z = zonedParts(d, prefs.timeZone);
  return `${z.day} ${MONTHS[lang][z.month - 1]} ${formatTime(d, prefs, lang)}`;
}
