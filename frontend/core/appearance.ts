// Turns the appearance settings into attributes and style variables on the
// document element; the style sheet draws the page from them.

import { useEffect, useState } from "react";
import { effectiveDesign, effectiveLayout, useSettings, type Settings } from "./settings";

/** Accent colours: light and dark values of --brand, --brand-deep, --brand-soft, --sel. */
export const ACCENTS: Record<string, { label: string; light?: string[]; dark?: string[] }> = {
  mavi: { label: "Mavi" },
  lacivert: {
    label: "Lacivert",
    light: ["#1e3a8a", "#172554", "#dbe4ff", "#e3e9fb"],
    dark: ["#7c9cff", "#a9bdff", "#1a2547", "#1c294d"],
  },
  yesil: {
    label: "Yeşil",
    light: ["#047857", "#065f46", "#d1fae5", "#e3f7ef"],
    dark: ["#34d399", "#6ee7b7", "#0f3a2c", "#123d30"],
  },
  mor: {
    label: "Mor",
    light: ["#7c3aed", "#5b21b6", "#ede9fe", "#f1ecfe"],
    dark: ["#a78bfa", "#c4b5fd", "#2a1f4d", "#2d2252"],
  },
  turuncu: {
    label: "Turuncu",
    light: ["#c2410c", "#9a3412", "#ffedd5", "#fff1e3"],
    dark: ["#fb923c", "#fdba74", "#43260f", "#472a12"],
  },
  bordo: {
    label: "Bordo",
    light: ["#b91c1c", "#991b1b", "#fee2e2", "#fdeaea"],
    dark: ["#f87171", "#fca5a5", "#4a1a1a", "#4d1d1d"],
  },
  gri: {
    label: "Gri",
    light: ["#475569", "#334155", "#e2e8f0", "#eef2f6"],
    dark: ["#94a3b8", "#cbd5e1", "#1f2a3a", "#223044"],
  },
};
/** The theme choices and their texts (translated with the context "tema"). */
export const THEMES: { value: Settings["theme"]; label: string }[] = [
  { value: "system", label: "Sistem" },
  { value: "light", label: "Açık" },
  { value: "dark", label: "Koyu" },
];

const ACCENT_VARS = ["--brand", "--brand-deep", "--brand-soft", "--sel"];

/** Interface fonts (`uiFont` → --ui); the empty key keeps the style sheet's font. */
export const UI_FONTS: Record<string, { label: string; css: string }> = {
  "": { label: "Varsayılan", css: "" },
  arial: { label: "Arial", css: "Arial, Helvetica, sans-serif" },
  verdana: { label: "Verdana", css: "Verdana, Geneva, sans-serif" },
  tahoma: { label: "Tahoma", css: "Tahoma, Geneva, sans-serif" },
  georgia: { label: "Georgia (tırnaklı)", css: "Georgia, 'Times New Roman', serif" },
};

/** Fonts of new messages (`composeFont`). */
export const COMPOSE_FONTS: Record<string, { label: string; css: string }> = {
  arial: { label: "Arial", css: "Arial,Helvetica,sans-serif" },
  calibri: { label: "Calibri", css: "Calibri,Carlito,Arial,sans-serif" },
  verdana: { label: "Verdana", css: "Verdana,Geneva,sans-serif" },
  tahoma: { label: "Tahoma", css: "Tahoma,Geneva,sans-serif" },
  georgia: { label: "Georgia", css: "Georgia,'Times New Roman',serif" },
  times: { label: "Times New Roman", css: "'Times New Roman',Times,serif" },
  courier: { label: "Courier New", css: "'Courier New',Courier,monospace" },
};
export const COMPOSE_SIZES = [12, 13, 14, 15, 16, 18];

/** The style of a new message's body. */
export function composeBodyStyle(font: string, size: number): string {
  const family = (COMPOSE_FONTS[font] ?? COMPOSE_FONTS.arial).css;
  const px = COMPOSE_SIZES.includes(size) ? size : 14;
  return `font-family:${family};font-size:${px}px;line-height:1.5;color:#1F2937`;
}

/** Backgrounds (`background` → --app-bg), each a 160-degree gradient. */
export const BACKGROUNDS: Record<string, { label: string; stops: string }> = {
  "": { label: "Yok", stops: "" },
  gokyuzu: { label: "Gökyüzü", stops: "#bfe3ff 0%, #e8f4ff 45%, #fef6e4 100%" },
  deniz: { label: "Deniz", stops: "#0f4c75 0%, #3282b8 50%, #bbe1fa 100%" },
  orman: { label: "Orman", stops: "#134e4a 0%, #2f855a 50%, #c6f6d5 100%" },
  gunbatimi: { label: "Gün batımı", stops: "#ff9a8b 0%, #ff6a88 45%, #ffd3a5 100%" },
  lavanta: { label: "Lavanta", stops: "#a18cd1 0%, #c3a6e8 50%, #fbc2eb 100%" },
  gece: { label: "Gece", stops: "#0f172a 0%, #1e293b 55%, #334155 100%" },
  kum: { label: "Kum", stops: "#f5e6c8 0%, #efe2cf 50%, #e8d5b9 100%" },
};

const CUSTOM_BG = /^data:image\/(png|jpeg|webp);base64,[A-Za-z0-9+/]+=*$/;

/** The CSS value of --app-bg, or "" for none. */
export function backgroundValue(s: Pick<Settings, "background" | "customBg">): string {
  if (s.background === "ozel") {
    return typeof s.customBg === "string" && CUSTOM_BG.test(s.customBg)
      ? `url("${s.customBg}") center / cover no-repeat fixed`
      : "";
  }
  const bg = BACKGROUNDS[s.background];
  return bg && bg.stops ? `linear-gradient(160deg, ${bg.stops})` : "";
}

export function resolveTheme(theme: Settings["theme"], systemDark: boolean): "light" | "dark" {
  if (theme === "light" || theme === "dark") return theme;
  return systemDark ? "dark" : "light";
}

/** Writes the appearance of `s` on `root` (the document element). */
export function applyAppearance(root: HTMLElement, s: Settings, systemDark: boolean): void {
  const theme = resolveTheme(s.theme, systemDark);
  const layout = effectiveLayout(s);
  root.setAttribute("data-theme", theme);
  root.setAttribute("data-density", layout.density);
  root.setAttribute("data-text", String(s.textSize));
  root.setAttribute("data-ui", String(s.uiMode));
  root.setAttribute("data-threads", s.threads ? "1" : "0");
  root.setAttribute("data-design", effectiveDesign(s));
  root.style.colorScheme = theme;

  const accent = s.accent !== "mavi" ? ACCENTS[s.accent] : undefined;
  const colours = accent ? (theme === "dark" ? accent.dark : accent.light) : undefined;
  ACCENT_VARS.forEach((name, i) => {
    if (colours) root.style.setProperty(name, colours[i]);
    else root.style.removeProperty(name);
  });

  const font = UI_FONTS[s.uiFont]?.css;
  if (font) root.style.setProperty("--ui", font);
  else root.style.removeProperty("--ui");

  const bg = backgroundValue(s);
  if (bg) {
    root.style.setProperty("--app-bg", bg);
    root.setAttribute("data-bg", "1");
  } else {
    root.style.removeProperty("--app-bg");
    root.removeAttribute("data-bg");
  }
}

const DARK_QUERY = "(prefers-color-scheme: dark)";

export function systemPrefersDark(): boolean {
  try {
    return !!globalThis.matchMedia?.(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

/** Calls `fn` whenever the operating system's dark-mode preference changes. */
export function watchSystemDark(fn: (dark: boolean) => void): () => void {
  let mq: MediaQueryList | undefined;
  try {
    mq = globalThis.matchMedia?.(DARK_QUERY);
  } catch {
    mq = undefined;
  }
  if (!mq) return () => {};
  const h = (e: MediaQueryListEvent) => fn(e.matches);
  mq.addEventListener("change", h);
  return () => mq!.removeEventListener("change", h);
}

/** Whether the page is drawn dark now: the theme setting, or the system's choice while it follows the system. */
export function useDarkTheme(): boolean {
  const s = useSettings();
  const [system, setSystem] = useState(systemPrefersDark);
  useEffect(() => watchSystemDark(setSystem), []);
  return resolveTheme(s.theme, system) === "dark";
}
