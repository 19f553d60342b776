// The pure side of organising mail: label colours, names and the picker's
// three-state boxes; the snooze menu's times; which muted entry a message
// belongs to. Screens wire these to the service in organiseUi.tsx.

import { daysFrom } from "../core/datetime";

// --- labels -------------------------------------------------------------------------------

const turkishLower = (s: string) => s.toLocaleLowerCase("tr");

export const MAX_LABELS = 30;
export const MAX_LABEL_NAME = 30;

export interface Label {
  id: string;
  name: string;
  color?: string;
}

export interface LabelColor {
  key: string;
  name: string;
  text: string;
  background: string;
  dot: string;
}

export const LABEL_COLORS: LabelColor[] = [
  { key: "gray", name: "Gri", text: "#475569", background: "rgba(100,116,139,.16)", dot: "#64748b" },
  { key: "red", name: "Kırmızı", text: "#b91c1c", background: "rgba(220,38,38,.14)", dot: "#dc2626" },
  { key: "orange", name: "Turuncu", text: "#c2410c", background: "rgba(234,88,12,.14)", dot: "#ea580c" },
  { key: "yellow", name: "Sarı", text: "#a16207", background: "rgba(202,138,4,.16)", dot: "#ca8a04" },
  { key: "green", name: "Yeşil", text: "#15803d", background: "rgba(22,163,74,.14)", dot: "#16a34a" },
  { key: "teal", name: "Deniz yeşili", text: "#0f766e", background: "rgba(13,148,136,.14)", dot: "#0d9488" },
  { key: "blue", name: "Mavi", text: "#1d4ed8", background: "rgba(37,99,235,.14)", dot: "#2563eb" },
  { key: "purple", name: "Mor", text: "#6d28d9", background: "rgba(124,58,237,.14)", dot: "#7c3aed" },
  { key: "pink", name: "Pembe", text: "#be185d", background: "rgba(219,39,119,.14)", dot: "#db2777" },
  { key: "brown", name: "Kahverengi", text: "#92400e", background: "rgba(146,64,14,.14)", dot: "#92400e" },
];

/** A colour by key; an unknown key is drawn as gray. */
export function labelColor(key: string | undefined): LabelColor {
  return LABEL_COLORS.find((c) => c.key === key) ?? LABEL_COLORS[0];
}

/** The colour a new label starts with when `count` labels exist. */
export function newLabelColor(count: number): string {
  return LABEL_COLORS[(count + 6) % LABEL_COLORS.length].key;
}

/** The labels of the preferences, cleaned: entries without an id or a name are dropped. */
export function labelsOf(prefs: unknown): Label[] {
  const l = prefs && typeof prefs === "object" ? (prefs as { labels?: unknown }).labels : undefined;
  if (!Array.isArray(l)) return [];
  return l.filter((x): x is Label => !!x && typeof x === "object" && typeof x.id === "string" && typeof x.name === "string");
}

/** Eight random lower-case letters and digits. */
export function newLabelId(random: () => number = Math.random): string {
  const abc = "abcdefghijklmnopqrstuvwxyz0123456789";
  let s = "";
  for (let i = 0; i < 8; i++) s += abc[Math.floor(random() * abc.length) % abc.length];
  return s;
}

/**
 * Why a label name cannot be saved (a Turkish text), or null. `editing` is the
 * id of the label being renamed, so that it does not clash with itself.
 */
export function labelNameProblem(name: string, labels: readonly Label[], editing: string | null): string | null {
  const n = name.trim();
  if (!n) return "Etiket adı boş olamaz";
  if ([...n].length > MAX_LABEL_NAME) return "Etiket adı en çok 30 karakter olabilir";
  const key = turkishLower(n);
  if (labels.some((l) => l.id !== editing && turkishLower(l.name.trim()) === key)) return "Bu adla bir etiket zaten var";
  return null;
}

export type BoxState = "on" | "mixed" | "off";

/** A picker row's box: checked when every target has the label, mixed when some do. */
export function boxState(label: string, targets: ReadonlyArray<readonly string[] | undefined>): BoxState {
  const n = targets.filter((l) => (l ?? []).includes(label)).length;
  return n === 0 ? "off" : n === targets.length ? "on" : "mixed";
}

/** A click on a row: checked becomes empty, anything else checked. */
export function clickBox(s: BoxState): BoxState {
  return s === "on" ? "off" : "on";
}

/** What the picker sends: labels that became checked are added, those that became empty removed. */
export function labelChanges(before: Record<string, BoxState>, after: Record<string, BoxState>): { add: string[]; remove: string[] } {
  const add: string[] = [];
  const remove: string[] = [];
  for (const [id, s] of Object.entries(after)) {
    if (s === before[id]) continue;
    if (s === "on") add.push(id);
    else if (s === "off") remove.push(id);
  }
  return { add, remove };
}

/** A message's label list after a change: added, then removed. */
export function applyLabelChange(labels: readonly string[] | undefined, add: readonly string[], remove: readonly string[]): string[] {
  const out = [...(labels ?? [])];
  for (const a of add) if (!out.includes(a)) out.push(a);
  return out.filter((l) => !remove.includes(l));
}

/** The labels a message shows: ids that still name a label, in the labels' order. */
export function shownLabels(ids: readonly string[] | undefined, labels: readonly Label[]): Label[] {
  if (!ids?.length) return [];
  return labels.filter((l) => ids.includes(l.id));
}

// --- snooze ---------------------------------------------------------------------------------

export interface SnoozePreset {
  label: string;
  hint: string;
  at: number;
}

const pad = (n: number) => String(n).padStart(2, "0");

/** The snooze menu's times at `now` (the server-corrected clock) in `zone`. */
export function snoozePresets(now: number, zone: string): SnoozePreset[] {
  const { today: p, day, at } = daysFrom(now, zone);
  const hint = (ahead: number) => {
    const d = day(ahead);
    return `${pad(d.d)}.${pad(d.m)} 09:00`;
  };
  const out: SnoozePreset[] = [];
  if (p.hour < 17) out.push({ label: "Bu akşam", hint: "18:00", at: at(0, 18) });
  out.push({ label: "Yarın sabah", hint: "09:00", at: at(1, 9) });
  // The next Monday, never today: from a Monday it is a week later.
  const toMonday = (8 - p.weekday) % 7 || 7;
  out.push({ label: "Pazartesi sabah", hint: hint(toMonday), at: at(toMonday, 9) });
  out.push({ label: "Bir hafta sonra", hint: hint(7), at: at(7, 9) });
  return out;
}

// --- mute -----------------------------------------------------------------------------------

export interface MutedEntry {
  name: string;
  ids: string[];
}

const bare = (id: string) => id.trim().replace(/^<|>$/g, "");

/** The muted entry a message belongs to: one whose ids hold its Message-ID, In-Reply-To or a reference. */
export function mutedEntryOf(
  m: { messageId?: unknown; inReplyTo?: unknown; references?: unknown } | null | undefined,
  muted: readonly MutedEntry[] | undefined,
): MutedEntry | null {
  if (!m || !muted?.length) return null;
  const mine = [m.messageId, m.inReplyTo, ...(Array.isArray(m.references) ? m.references : [])]
    .filter((x): x is string => typeof x === "string" && x.trim() !== "")
    .map(bare);
  if (!mine.length) return null;
  return muted.find((e) => Array.isArray(e.ids) && e.ids.some((id) => typeof id === "string" && mine.includes(bare(id)))) ?? null;
}
