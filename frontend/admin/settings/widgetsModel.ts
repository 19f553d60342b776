// The side bar's widget preferences as the settings edit them: which boxes
// show, and the weather's units.

export const BOXES: [string, string][] = [
  ["hava_durumu", "Hava durumu"],
  ["doviz", "Döviz"],
  ["notlar", "Notlar"],
  ["haberler", "Haberler"],
  ["son_girisler", "Son girişler"],
  ["mobil_uygulama", "Mobil uygulama"],
];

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
  return {
    ...w,
    hidden: list(w.hidden),
    shown: list(w.shown),
    weather: w.weather && typeof w.weather === "object" ? (w.weather as Weather) : null,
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
