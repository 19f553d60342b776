// The side bar's widget preferences (the `widgets` of the account's synchronised preferences)
// and the widget requests: which boxes show, the weather's place, the currencies and the news
// source; saving them at once in the cache and then on the service; the weather, city, rate,
// news and sign-in queries the side bar, the top bar and the settings share.

import { useQuery, type QueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { accountPath, ApiError, get, queryString, request } from "./api";
import { userPrefsPath, userPrefsQuery, type UserPrefs } from "./prefsSync";
import { qk, shouldRetry } from "./query";
import { getSettings, updateSettings } from "./settings";

/** Box keys and titles, in display order. */
export const BOXES = [
  ["hava_durumu", "Hava durumu"],
  ["doviz", "Döviz"],
  ["notlar", "Notlar"],
  ["haberler", "Haberler"],
  ["son_girisler", "Son girişler"],
  ["mobil_uygulama", "Mobil uygulama"],
] as const;
export type BoxKey = (typeof BOXES)[number][0];

export interface Weather {
  city: string;
  lat?: number;
  lon?: number;
  country?: string;
  units?: "metric" | "imperial";
}

export interface Widgets {
  hidden: string[];
  shown: string[];
  weather: Weather | null;
  fx: string[] | null;
  news: string | null;
  newsCount: number | null;
  [other: string]: unknown;
}

export function widgetsOf(raw: unknown): Widgets {
  const w = raw && typeof raw === "object" ? (raw as Record<string, unknown>) : {};
  const list = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);
  const weather = w.weather && typeof w.weather === "object" ? (w.weather as Weather) : null;
  return {
    ...w,
    hidden: list(w.hidden),
    shown: list(w.shown),
    weather: weather && typeof weather.city === "string" ? weather : null,
    fx: Array.isArray(w.fx) ? list(w.fx) : null,
    news: typeof w.news === "string" ? w.news : null,
    newsCount: typeof w.newsCount === "number" ? w.newsCount : null,
  };
}

/** Showing a box takes it out of `hidden` and into `shown`; hiding does the reverse. */
export function withBox(w: Widgets, key: string, visible: boolean): Widgets {
  const drop = (l: string[]) => l.filter((k) => k !== key);
  return visible ? { ...w, hidden: drop(w.hidden), shown: [...drop(w.shown), key] } : { ...w, shown: drop(w.shown), hidden: [...drop(w.hidden), key] };
}

export const boxVisible = (w: Widgets, key: string) => !w.hidden.includes(key);
/** The side bar is available while at least one of its boxes is visible. */
export const anyBoxVisible = (w: Widgets) => BOXES.some(([k]) => boxVisible(w, k));

/**
 * Saves the whole widget object: the cached preferences change at once, then PUT sends it;
 * a failure puts the cache back and is passed on.
 */
export async function saveWidgets(qc: QueryClient, accountId: string, next: Widgets): Promise<void> {
  const key = qk.userPrefs(accountId);
  const before = qc.getQueryData<UserPrefs>(key);
  qc.setQueryData<UserPrefs>(key, (old) => ({ ...(old ?? {}), widgets: next }));
  try {
    const full = await request<UserPrefs>("PUT", userPrefsPath(accountId), { widgets: next });
    if (full && typeof full === "object") qc.setQueryData(key, full);
  } catch (e) {
    qc.setQueryData(key, before);
    throw e;
  }
}

/** The account's widget preferences; null until its preferences have loaded. */
export function useWidgets(accountId: string | null): Widgets | null {
  const q = useQuery({ ...userPrefsQuery(accountId ?? ""), enabled: !!accountId });
  return q.data ? widgetsOf(q.data.widgets) : null;
}

const migrated = new Set<string>();

/**
 * Once per account and run, after its preferences loaded: an older local list of hidden
 * boxes moves into the service's `hidden` when that is empty; the local list is emptied
 * once the service has it.
 */
export async function migrateHiddenBoxes(qc: QueryClient, accountId: string, w: Widgets): Promise<void> {
  if (migrated.has(accountId)) return;
  migrated.add(accountId);
  const local = getSettings().sidebarHidden;
  if (!local.length || w.hidden.length) return;
  try {
    await saveWidgets(qc, accountId, { ...w, hidden: [...local] });
    updateSettings({ sidebarHidden: [] });
  } catch {
    /* kept locally; tried again on the next run */
  }
}

export function useHiddenBoxMigration(qc: QueryClient, accountId: string | null, w: Widgets | null): void {
  useEffect(() => {
    if (accountId && w) void migrateHiddenBoxes(qc, accountId, w);
  }, [qc, accountId, w]);
}

/** Forgets which accounts were migrated (tests). */
export function resetWidgetMigration(): void {
  migrated.clear();
}

// --- the widget requests ------------------------------------------------------------------

const widgetPath = (accountId: string, rest: string) => `${accountPath(accountId)}/widgets/${rest}`;

/** A provider the operator did not set up is said once; retrying cannot change it. */
export const NOT_CONFIGURED = "widget_not_configured";
export const notConfigured = (e: unknown) => e instanceof ApiError && e.code === NOT_CONFIGURED;
const widgetRetry = (n: number, e: unknown) => !notConfigured(e) && shouldRetry(n, e);

export interface WeatherAnswer {
  code: number;
  night: boolean;
  temp: number | null;
  min: number | null;
  max: number | null;
  humidity: number | null;
  wind: number | null;
  units: "metric" | "imperial";
  city: string;
  description: string | null;
}

export interface City {
  name: string;
  lat: number;
  lon: number;
  country: string;
  countryName: string | null;
  state: string | null;
}

export interface Rate {
  code: string;
  name: string;
  unit: string | null;
  rate: number | null;
  buy: number | null;
  sell: number | null;
}
export interface RatesAnswer {
  rates: Rate[];
  available: Array<{ code: string; name: string }>;
}

export interface NewsItem {
  title: string;
  link: string | null;
  date: number | null;
}
export interface NewsAnswer {
  title: string | null;
  items: NewsItem[];
  sources: Array<{ id: string; name: string }>;
  source: string;
}

export interface SignInRecord {
  platform: string;
  name: string;
  at: number;
  ip: string | null;
  current: boolean;
}

/** A place found by the city search as the widget preferences keep it, in the units used so far. */
export const placeOf = (c: City, w: Widgets): Weather => ({
  city: c.name,
  lat: c.lat,
  lon: c.lon,
  country: c.country,
  units: w.weather?.units ?? "metric",
});

/**
 * The news source to show as chosen: the stored one when it names a source, a stored one- or
 * two-digit number as a position in the list, else the answer's default or the first source.
 */
export function chosenSource(stored: string | null, sources: Array<{ id: string }>, fallback: string | undefined): string {
  if (stored && sources.some((s) => s.id === stored)) return stored;
  if (stored && /^\d{1,2}$/.test(stored)) {
    const at = sources[Number(stored)];
    if (at) return at.id;
  }
  return fallback && sources.some((s) => s.id === fallback) ? fallback : (sources[0]?.id ?? "");
}

/** The weather query: the chosen place, else the older local city, else the service's default. */
export function weatherQueryString(w: Widgets, oldCity: string): string {
  if (w.weather && typeof w.weather.lat === "number" && typeof w.weather.lon === "number")
    return queryString({ lat: w.weather.lat, lon: w.weather.lon, city: w.weather.city, units: w.weather.units ?? "metric" });
  if (w.weather?.city) return queryString({ city: w.weather.city, units: w.weather.units ?? "metric" });
  return oldCity ? queryString({ city: oldCity }) : "";
}

export function weatherQuery(accountId: string, query: string) {
  return {
    queryKey: qk.widget("weather", accountId, query),
    queryFn: () => get<WeatherAnswer>(widgetPath(accountId, `weather${query}`)),
    retry: widgetRetry,
  };
}

export function citySearchQuery(accountId: string, q: string) {
  return {
    queryKey: qk.widget("city", q),
    queryFn: () => get<City[]>(widgetPath(accountId, `weather/search${queryString({ q })}`)),
  };
}

export function ratesQuery(accountId: string, codes: readonly string[] | null) {
  const joined = codes?.length ? codes.join(",") : "";
  return {
    queryKey: qk.widget("fx", accountId, joined),
    queryFn: () => get<RatesAnswer>(widgetPath(accountId, `fx${queryString({ codes: joined })}`)),
    retry: widgetRetry,
  };
}

export function newsQueryString(w: Pick<Widgets, "news" | "newsCount">): string {
  return queryString({ source: w.news, count: w.newsCount });
}

export function newsQuery(accountId: string, query: string) {
  return {
    queryKey: qk.widget("news", accountId, query),
    queryFn: () => get<NewsAnswer>(widgetPath(accountId, `news${query}`)),
    retry: widgetRetry,
  };
}

export function signInsQuery(accountId: string) {
  return {
    queryKey: qk.widget("logins", accountId),
    queryFn: () => get<SignInRecord[]>(widgetPath(accountId, "logins")),
  };
}
