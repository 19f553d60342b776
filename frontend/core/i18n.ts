// Language and translation. Every visible text is written in Turkish in the
// code and passed through `t`; in English it is looked up in the dictionary,
// and a missing entry falls back to the Turkish text.

import { useEffect, useState, useSyncExternalStore } from "react";

export type Language = "tr" | "en";
export type LanguageSetting = "auto" | Language;
export type Vars = Record<string, string | number | null | undefined>;
/** A dictionary entry: a text with the same placeholders, or a function of the named values. */
export type Entry = string | ((vars: Vars) => string);
export type Dictionary = Record<string, Entry>;

let language: Language = "tr";
let dictionary: Dictionary | null = null;
let loading: Promise<void> | null = null;
const subscribers = new Set<() => void>();

/** The device language: "tr" when the first preferred language begins with "tr", else "en". */
export function deviceLanguage(preferred?: readonly string[] | null): Language {
  let first: string | undefined;
  try {
    const list = preferred ?? globalThis.navigator?.languages ?? [globalThis.navigator?.language];
    first = list?.[0];
  } catch {
    first = undefined;
  }
  if (typeof first !== "string" || first === "") return "tr";
  return first.toLowerCase().startsWith("tr") ? "tr" : "en";
}

export function resolveLanguage(setting: unknown, preferred?: readonly string[] | null): Language {
  return setting === "tr" || setting === "en" ? setting : deviceLanguage(preferred);
}

export function currentLanguage(): Language {
  return language;
}

/** Fills `{name}` placeholders; a placeholder without a value stays as written. */
export function fill(text: string, vars?: Vars): string {
  if (!vars) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) => {
    const v = vars[name];
    return v === undefined || v === null ? whole : String(v);
  });
}

/** Translates a Turkish text into the current language. */
export function t(text: string, vars?: Vars): string {
  if (language === "en" && dictionary) {
    const entry = dictionary[text];
    if (typeof entry === "function") return fill(entry(vars ?? {}), vars);
    if (typeof entry === "string") return fill(entry, vars);
  }
  return fill(text, vars);
}

function notify() {
  for (const fn of [...subscribers]) fn();
}

/** Installs a dictionary directly (tests; the page loads its own lazily). */
export function installDictionary(dict: Dictionary | null): void {
  dictionary = dict;
  notify();
}

function loadDictionary(): Promise<void> {
  if (dictionary) return Promise.resolve();
  if (!loading) {
    loading = import("./dict")
      .then((m) => {
        dictionary = m.buildDictionary();
        notify();
      })
      .catch((e) => {
        loading = null;
        console.error("sözlük yüklenemedi", e);
      });
  }
  return loading;
}

/**
 * Applies the language setting: sets the document's `lang` and re-renders
 * every subscriber. The English dictionary is a chunk of its own, loaded the
 * first time English is wanted; the returned promise settles when it is there.
 */
export function setLanguage(setting: unknown): Promise<void> {
  const next = resolveLanguage(setting);
  const changed = next !== language;
  language = next;
  try {
    document.documentElement.lang = next;
  } catch {
    /* no document (tests) */
  }
  const ready = next === "en" ? loadDictionary() : Promise.resolve();
  if (changed) notify();
  return ready;
}

export function subscribeLanguage(fn: () => void): () => void {
  subscribers.add(fn);
  return () => subscribers.delete(fn);
}

/** Re-renders the component when the language (or its dictionary) changes. */
export function useLanguage(): Language {
  // The snapshot includes the dictionary so that its arrival re-renders too.
  const snap = useSyncExternalStore(subscribeLanguage, () => (dictionary ? language + "+" : language));
  return snap.startsWith("en") ? "en" : "tr";
}

/**
 * A text shown from an answer, such as a service error: it was written in the
 * language of its request, so it is cleared when the interface language
 * changes rather than left standing in the other one.
 */
export function useAnswerText(): [string | null, (text: string | null) => void] {
  const lang = useLanguage();
  const [shown, setShown] = useState<{ text: string; lang: Language } | null>(null);
  useEffect(() => {
    if (shown && shown.lang !== lang) setShown(null);
  }, [lang, shown]);
  return [shown && shown.lang === lang ? shown.text : null, (text) => setShown(text === null ? null : { text, lang: currentLanguage() })];
}
