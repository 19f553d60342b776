// The settings store: one object under "orvane.desktop.settings.v1", laid over
// the defaults at load (stored keys win, unknown stored keys are kept). Each
// window holds its own copy, read at load and updated by its own changes.

import { useSyncExternalStore } from "react";
import { KEYS, readJson, writeJson } from "./storage";

export type Theme = "system" | "light" | "dark";
export type Design = "auto" | "classic" | "glass";

export interface LocalTemplate {
  id: string;
  name: string;
  body: string;
}

export interface SignatureFields {
  enabled: boolean;
  onReply: boolean;
  template: string;
  name: string;
  title: string;
  company: string;
  phone: string;
  website: string;
  email: string;
  accent: string;
  social: Record<string, string>;
}

export interface Settings {
  // appearance and layout
  theme: Theme;
  design: Design;
  designDefault: "classic" | "glass";
  uiMode: "pro" | "lite";
  density: "comfortable" | "compact";
  textSize: "small" | "normal" | "large";
  accent: string;
  uiFont: string;
  background: string;
  customBg: string;
  readingPane: "right" | "bottom";
  listWidth: number;
  listHeight: number;
  navCollapsed: boolean;
  navWidth: number;
  folderCollapsed: Record<string, string[]>;
  navSecCollapsed: Record<string, string[]>;
  sidebarOpen: boolean | null;
  sidebarHidden: string[];
  sidebarCollapsed: string[];
  topbarWidgets: boolean;
  topbarClock: boolean;
  weatherCity: string;
  categories: boolean;
  threads: boolean;
  listSort: "date" | "date-asc" | "from" | "subject" | "size";
  searchAll: boolean;
  activeAccount: string | null;
  language: "auto" | "tr" | "en";
  // reading and safety
  remoteImages: boolean;
  trustedImageSenders: string[];
  externalBanner: boolean;
  linkCheck: boolean;
  afterDelete: "next" | "prev" | "list";
  /** Single-key mail shortcuts (R, A, F, C, #, /) besides the built-in E and S. */
  singleKeys: boolean;
  hideReceipts: boolean;
  // notifications and delivery reports
  notifications: boolean;
  notifyPreview: boolean;
  notifySound: string;
  unreadBadge: boolean;
  pollSeconds: 60 | 120 | 300;
  closeToTray: boolean;
  notifyFailed: boolean;
  notifyRead: boolean;
  notifyDelayed: boolean;
  // writing
  undoSeconds: 0 | 5 | 10 | 20;
  composeFont: string;
  composeSize: number;
  composeInWindow: boolean;
  subjectSuggest: boolean;
  readReceiptDefault: boolean;
  dsnDefault: boolean;
  followUpDefault: number;
  templates: LocalTemplate[];
  signatures: Record<string, SignatureFields>;
  logoutPurgeDays: 0 | 1 | 30 | 60 | 90;
  logoutExpunge: boolean;
  /** Which of `remoteImages` and `externalBanner` the user changed explicitly. */
  userSet: string[];
  /** Keys from older or newer versions survive a save. */
  [other: string]: unknown;
}

export const BUILTIN_TEMPLATES: LocalTemplate[] = [
  {
    id: "t1",
    name: "Teklif gönderimi",
    body:
      "Merhaba,\n\nTalebiniz doğrultusunda hazırladığımız teklif ektedir. Sorularınız için her zaman ulaşabilirsiniz.\n\nİyi çalışmalar,",
  },
  {
    id: "t2",
    name: "Toplantı onayı",
    body: "Merhaba,\n\nToplantı davetiniz için teşekkürler, belirtilen saatte orada olacağım.\n\nGörüşmek üzere,",
  },
];

/** A fresh entry of the signature designer for an account address. */
export function newSignatureFields(email: string): SignatureFields {
  return {
    enabled: false,
    onReply: true,
    template: "corporate",
    name: "",
    title: "",
    company: "",
    phone: "",
    website: "",
    email,
    accent: "mavi",
    social: {},
  };
}

export function defaultSettings(): Settings {
  return {
    theme: "system",
    design: "auto",
    designDefault: "classic",
    uiMode: "pro",
    density: "comfortable",
    textSize: "normal",
    accent: "mavi",
    uiFont: "",
    background: "",
    customBg: "",
    readingPane: "right",
    listWidth: 390,
    listHeight: 320,
    navCollapsed: false,
    navWidth: 248,
    folderCollapsed: {},
    navSecCollapsed: {},
    sidebarOpen: null,
    sidebarHidden: [],
    sidebarCollapsed: [],
    topbarWidgets: true,
    topbarClock: true,
    weatherCity: "",
    categories: true,
    threads: false,
    listSort: "date",
    searchAll: false,
    activeAccount: null,
    language: "auto",
    remoteImages: false,
    trustedImageSenders: [],
    externalBanner: false,
    linkCheck: true,
    afterDelete: "next",
    singleKeys: false,
    hideReceipts: false,
    notifications: true,
    notifyPreview: true,
    notifySound: "Mail",
    unreadBadge: true,
    pollSeconds: 60,
    closeToTray: true,
    notifyFailed: true,
    notifyRead: true,
    notifyDelayed: false,
    undoSeconds: 5,
    composeFont: "arial",
    composeSize: 14,
    composeInWindow: false,
    subjectSuggest: true,
    readReceiptDefault: false,
    dsnDefault: false,
    followUpDefault: 0,
    templates: BUILTIN_TEMPLATES.map((x) => ({ ...x })),
    signatures: {},
    logoutPurgeDays: 0,
    logoutExpunge: false,
    userSet: [],
  };
}

/** A stored value laid over the defaults; anything but a JSON object gives the defaults. */
export function mergeStored(stored: unknown): Settings {
  const base = defaultSettings();
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) return base;
  const merged = { ...base, ...(stored as Record<string, unknown>) } as Settings;
  if (!Array.isArray(merged.userSet)) merged.userSet = [];
  return merged;
}

const USER_SET_KEYS = ["remoteImages", "externalBanner"] as const;

/** The settings after a patch; user changes of the service-defaulted keys are recorded in `userSet`. */
export function applyPatch(s: Settings, patch: Partial<Settings>, fromServer: boolean): Settings {
  const next = { ...s, ...patch } as Settings;
  if (!fromServer) {
    const added = USER_SET_KEYS.filter((k) => k in patch && !s.userSet.includes(k));
    if (added.length) next.userSet = [...s.userSet, ...added];
    else next.userSet = s.userSet;
  } else if (!("userSet" in patch)) {
    next.userSet = s.userSet;
  }
  return next;
}

// --- the store of this window -------------------------------------------------

type SyncCallback = (patch: Partial<Settings>) => void;

let current: Settings = mergeStored(readJson(KEYS.settings));
const subscribers = new Set<() => void>();
let syncCallback: SyncCallback | null = null;
// Changes made while no synchronisation runs (the language picked on the
// sign-in screen) are the user's latest choice: they wait for the next
// synchronisation that starts, which sends them instead of taking the account's
// stored values over them. `unsentFrom` holds each key's value before its first
// such change, so that a choice taken back is not sent.
let unsent: Partial<Settings> = {};
let unsentFrom: Partial<Settings> = {};

/** The current settings; the same object until the next change. */
export function getSettings(): Settings {
  return current;
}

/** Lays a patch over the settings, stores them, tells subscribers and, unless it came from the service, the sync. */
export function updateSettings(patch: Partial<Settings>, opts: { fromServer?: boolean } = {}): void {
  const fromServer = !!opts.fromServer;
  const before = current;
  current = applyPatch(current, patch, fromServer);
  writeJson(KEYS.settings, current);
  for (const fn of [...subscribers]) fn();
  if (fromServer) return;
  if (!syncCallback) {
    for (const k of Object.keys(patch)) {
      if (!(k in unsentFrom)) (unsentFrom as Record<string, unknown>)[k] = before[k];
      (unsent as Record<string, unknown>)[k] = patch[k];
    }
    return;
  }
  try {
    syncCallback(patch);
  } catch (e) {
    console.error(e);
  }
}

export function subscribeSettings(fn: () => void): () => void {
  subscribers.add(fn);
  return () => subscribers.delete(fn);
}

/** Registers the one synchronisation callback (null removes it); it gets the changes that waited for it at once. */
export function setSyncCallback(fn: SyncCallback | null): void {
  syncCallback = fn;
  if (!fn) return;
  const waiting: Partial<Settings> = {};
  for (const [k, v] of Object.entries(unsent))
    if (JSON.stringify(v) !== JSON.stringify((unsentFrom as Record<string, unknown>)[k])) (waiting as Record<string, unknown>)[k] = v;
  unsent = {};
  unsentFrom = {};
  if (!Object.keys(waiting).length) return;
  try {
    fn(waiting);
  } catch (e) {
    console.error(e);
  }
}

/** Re-reads the stored settings (tests, and a window that wants a fresh copy). */
export function reloadSettings(): void {
  current = mergeStored(readJson(KEYS.settings));
  unsent = {};
  unsentFrom = {};
  for (const fn of [...subscribers]) fn();
}

/** Re-renders the component on every change of the settings. */
export function useSettings(): Settings {
  return useSyncExternalStore(subscribeSettings, getSettings);
}

/** Lite mode forces a right-hand reading pane, compact density and no category tabs. */
export function effectiveLayout(s: Settings): Pick<Settings, "readingPane" | "density" | "categories"> {
  if (s.uiMode === "lite") return { readingPane: "right", density: "compact", categories: false };
  return { readingPane: s.readingPane, density: s.density, categories: s.categories };
}

export function effectiveDesign(s: Settings): "classic" | "glass" {
  if (s.design === "classic" || s.design === "glass") return s.design;
  return s.designDefault === "glass" ? "glass" : "classic";
}

/** Defaults the service offers for two reading settings; never over what the user chose. */
export function applyServiceDefaults(defs: { remoteImages?: unknown; externalBanner?: unknown }): void {
  const patch: Partial<Settings> = {};
  for (const k of USER_SET_KEYS) {
    const v = defs[k];
    if (typeof v === "boolean" && !current.userSet.includes(k) && current[k] !== v) patch[k] = v;
  }
  if (Object.keys(patch).length) updateSettings(patch, { fromServer: true });
}
