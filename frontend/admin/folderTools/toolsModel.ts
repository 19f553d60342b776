// The folder tools' model: the count line of a dry run, the number format, the
// sweep's destination words and the folders a folder may move under.

import { currentLanguage, t } from "../../core/i18n";
import { isSnooze, separatorOf, type Folder } from "../../mail";

export interface DryRun {
  count: number;
  uidNext: number;
  uidValidity: number;
  permanent: boolean;
}

/** A number with thousands separators, Turkish or American English. */
export function formatCount(n: number, lang = currentLanguage()): string {
  return n.toLocaleString(lang === "en" ? "en-US" : "tr-TR");
}

/** The count box's text, its number marked by {n}. */
export function countTemplate(r: DryRun, kind: "move" | "clean"): string {
  if (r.permanent) return "Toplam {n} posta kalıcı olarak silinecek";
  return kind === "clean" ? "Toplam {n} posta temizlenecek" : "Toplam {n} posta taşınacak";
}

export const AGES: { days: number; label: string }[] = [
  { days: 30, label: "1 aydan eski" },
  { days: 90, label: "3 aydan eski" },
  { days: 180, label: "6 aydan eski" },
  { days: 365, label: "1 yıldan eski" },
  { days: 730, label: "2 yıldan eski" },
];

/**
 * Where a folder may move: the top level (unless it is there already, or
 * directly under the inbox), and every selectable folder without a role that
 * is not the snooze folder, the folder itself, one of its sub-folders or its
 * current parent. `null` stands for the top level.
 */
export function moveParents(folders: Folder[], f: Folder): (Folder | null)[] {
  const sep = separatorOf(f);
  const cut = f.path.lastIndexOf(sep);
  const parent = cut > 0 ? f.path.slice(0, cut) : "";
  const underInbox = parent !== "" && parent.toUpperCase() === "INBOX";
  const out: (Folder | null)[] = [];
  if (parent !== "" && !underInbox) out.push(null);
  for (const x of folders) {
    if (x.selectable === false || x.role || isSnooze(x)) continue;
    if (x.path === f.path || x.path.startsWith(f.path + sep) || x.path === parent) continue;
    out.push(x);
  }
  return out;
}

/** The new path of a viewed folder after its ancestor `from` moved to `to`. */
export function followPath(viewed: string, from: string, to: string, sep: string): string | null {
  if (viewed === from) return to;
  if (viewed.startsWith(from + sep)) return to + viewed.slice(from.length);
  return null;
}

export function sweepDestination(action: "trash" | "archive" | "folder", label: string): string {
  if (action === "trash") return t("Çöp Kutusu'na");
  if (action === "archive") return t("Arşiv'e");
  return t("\"{name}\" klasörüne", { name: label });
}
