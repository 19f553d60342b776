// The folder model of the menu: names of special folders, display names,
// the ordered tree of the user's own folders, counts and the storage meter.

import { t } from "../core/i18n";
import type { FolderRecord } from "../core/listCache";

export interface Folder extends FolderRecord {
  path: string;
  name?: string;
  role?: string | null;
  delimiter?: string;
  unread?: number;
  total?: number;
  selectable?: boolean;
  subscribed?: boolean;
  favorite?: number;
}

export const ROLES = ["inbox", "drafts", "sent", "archive", "junk", "trash"] as const;

/** The name every special folder is shown under, whatever its path. */
export function roleName(role: string): string | null {
  switch (role) {
    case "inbox":
      return t("Gelen Kutusu");
    case "drafts":
      return t("Taslaklar");
    case "sent":
      return t("Gönderilenler");
    case "archive":
      return t("Arşiv");
    case "junk":
      return t("Spam");
    case "trash":
      return t("Çöp Kutusu");
    default:
      return null;
  }
}

export const SNOOZE_NAME = "Ertelenen";

export function isSnooze(f: Folder): boolean {
  return !f.role && f.name === SNOOZE_NAME;
}

export function separatorOf(f: Pick<Folder, "delimiter">): string {
  return f.delimiter ? f.delimiter : ".";
}

/** A folder's name in menus and messages. */
export function displayName(f: Folder): string {
  if (f.role) {
    const n = roleName(f.role);
    if (n) return n;
  }
  if (isSnooze(f)) return t("Ertelenen");
  const sep = separatorOf(f);
  let path = f.path;
  const prefix = "inbox" + sep;
  if (path.toLowerCase().startsWith(prefix)) path = path.slice(prefix.length);
  return path.split(sep).join(" / ");
}

/** The display name of a folder given by path or role; unknown paths are shown as paths. */
export function folderLabel(folders: Folder[], pathOrRole: string): string {
  if (pathOrRole.toLowerCase() === "inbox") return roleName("inbox")!;
  const f = folders.find((x) => x.path === pathOrRole) ?? folders.find((x) => x.role === pathOrRole);
  if (f) return displayName(f);
  return roleName(pathOrRole) ?? displayName({ path: pathOrRole });
}

/** The folder record of a path or role word. */
export function findFolder(folders: Folder[], pathOrRole: string): Folder | undefined {
  if (pathOrRole.toLowerCase() === "inbox") return folders.find((f) => f.role === "inbox") ?? folders.find((f) => f.path.toUpperCase() === "INBOX");
  return folders.find((x) => x.path === pathOrRole) ?? folders.find((x) => x.role === pathOrRole);
}

/** True when `folder` is the role's folder, named by the role word or by its path. */
export function isRole(folders: Folder[], folder: string, role: string): boolean {
  if (folder === role) return true;
  if (role === "inbox") return folder.toLowerCase() === "inbox" || folders.some((f) => f.role === "inbox" && f.path === folder);
  return folders.some((f) => f.role === role && f.path === folder);
}

/**
 * Whether two folder names mean one folder: the same path, or the same special
 * folder under its role and its path (the inbox in any case). Uids count per
 * folder, so this decides whether two entries with one uid are one message.
 */
export function sameFolder(folders: Folder[], a: string, b: string): boolean {
  if (a === b) return true;
  const roles = new Set([a, b, ...folders.map((f) => f.role)].filter((r): r is string => !!r));
  for (const role of roles) if (isRole(folders, a, role) && isRole(folders, b, role)) return true;
  return false;
}

const collator = new Intl.Collator("tr");

function compareComponent(a: string, b: string): number {
  const c = collator.compare(a, b);
  if (c !== 0) return c;
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Orders two folders by their path components: Turkish collation, then code units, then fewer components first. */
export function compareFolders(a: Folder, b: Folder): number {
  const pa = a.path.split(separatorOf(a));
  const pb = b.path.split(separatorOf(b));
  const n = Math.min(pa.length, pb.length);
  for (let i = 0; i < n; i++) {
    const c = compareComponent(pa[i], pb[i]);
    if (c !== 0) return c;
  }
  return pa.length - pb.length;
}

/** The user's own folders, in menu order. */
export function userFolders(folders: Folder[]): Folder[] {
  return folders
    .filter((f) => !f.role && f.selectable !== false && f.subscribed !== false && !isSnooze(f))
    .sort(compareFolders);
}

export function depthOf(f: Folder): number {
  return f.path.split(separatorOf(f)).length - 1;
}

/** True when `inner` lies inside `outer` (its path begins with the outer path plus separator). */
export function isInside(outer: Folder, innerPath: string): boolean {
  return innerPath.startsWith(outer.path + separatorOf(outer));
}

export interface TreeRow {
  folder: Folder;
  depth: number;
  hasChildren: boolean;
  /** Shown folded (its children hidden). */
  collapsed: boolean;
  /** The count shown: its own unread, plus the unread inside it while folded. */
  count: number;
  /** The count holds unread mail of subfolders. */
  includesInner: boolean;
}

/**
 * The visible rows of the user-folder tree. A folded parent that holds the
 * folder being shown stays open; folders under a folded parent are hidden.
 */
export function folderTree(list: Folder[], collapsedPaths: readonly string[], current: string | null): TreeRow[] {
  const folded = new Set(collapsedPaths);
  const rows: TreeRow[] = [];
  const foldedAncestors: Folder[] = [];
  for (const f of list) {
    while (foldedAncestors.length && !isInside(foldedAncestors[foldedAncestors.length - 1], f.path)) foldedAncestors.pop();
    if (foldedAncestors.length) continue;
    const inner = list.filter((g) => g !== f && isInside(f, g.path));
    const hasChildren = inner.length > 0;
    const holdsCurrent = !!current && isInside(f, current);
    const collapsed = hasChildren && folded.has(f.path) && !holdsCurrent;
    const innerUnread = collapsed ? inner.reduce((s, g) => s + (g.unread ?? 0), 0) : 0;
    rows.push({
      folder: f,
      depth: depthOf(f),
      hasChildren,
      collapsed,
      count: (f.unread ?? 0) + innerUnread,
      includesInner: innerUnread > 0,
    });
    if (collapsed) foldedAncestors.push(f);
  }
  return rows;
}

/** Favourites in their own order (selectable ones, never the snooze folder). */
export function favouriteFolders(folders: Folder[]): Folder[] {
  return folders
    .filter((f) => typeof f.favorite === "number" && f.selectable !== false && !isSnooze(f))
    .sort((a, b) => (a.favorite ?? 0) - (b.favorite ?? 0));
}

const QUIET_ROLES = new Set(["junk", "trash", "drafts", "sent"]);

/** The unread sum a folded favourites header shows. */
export function favouritesUnread(favs: Folder[]): number {
  return favs.reduce((s, f) => s + (f.role && QUIET_ROLES.has(f.role) ? 0 : f.unread ?? 0), 0);
}

export interface Storage {
  usedBytes?: number;
  quotaBytes?: number;
  source?: string;
}

export interface Meter {
  /** 0–100, or null without a quota. */
  percent: number | null;
  tone: "ok" | "warn" | "error";
  unlimited: boolean;
}

export function storageMeter(s: Storage): Meter | null {
  if (typeof s.usedBytes !== "number") return null;
  const quota = typeof s.quotaBytes === "number" && s.quotaBytes > 0 ? s.quotaBytes : 0;
  const percent = quota ? Math.min(100, Math.round((s.usedBytes / quota) * 100)) : null;
  const tone = percent === null ? "ok" : percent >= 95 ? "error" : percent >= 85 ? "warn" : "ok";
  return { percent, tone, unlimited: !quota && s.source === "cpanel" };
}

/** Lower case in Turkish with the Turkish letters folded to ASCII and accents removed. */
export function turkishFold(s: string): string {
  return s
    .toLocaleLowerCase("tr")
    .replace(/[çğıöşüâîû]/g, (c) => ({ ç: "c", ğ: "g", ı: "i", ö: "o", ş: "s", ü: "u", â: "a", î: "i", û: "u" })[c] ?? c)
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "");
}

/**
 * Folders offered by a move menu: selectable, not drafts, not one that already
 * holds every target, no snooze folder in lite mode. Filtered by the typed
 * words (all must occur in the display path); entries whose last component
 * begins with the first word come first.
 */
export function moveTargets(
  folders: Folder[],
  opts: { sources: readonly string[]; lite: boolean; query?: string; exclude?: (f: Folder) => boolean },
): Folder[] {
  const allIn = (f: Folder) => opts.sources.length > 0 && opts.sources.every((s) => s === f.path || isRole(folders, s, f.role ?? "\0") || (f.role === "inbox" && s.toLowerCase() === "inbox"));
  let list = folders.filter(
    (f) => f.selectable !== false && f.role !== "drafts" && !allIn(f) && !(opts.lite && isSnooze(f)) && !opts.exclude?.(f),
  );
  const order = (f: Folder) => (f.role ? ROLES.indexOf(f.role as (typeof ROLES)[number]) : 99);
  list = list.sort((a, b) => order(a) - order(b) || compareFolders(a, b));
  const words = turkishFold(opts.query ?? "")
    .split(/[ /]+/)
    .filter(Boolean);
  if (!words.length) return list;
  const matching = list.filter((f) => {
    const p = turkishFold(displayName(f));
    return words.every((w) => p.includes(w));
  });
  const last = (f: Folder) => turkishFold(displayName(f).split(" / ").pop() ?? "");
  return [...matching.filter((f) => last(f).startsWith(words[0])), ...matching.filter((f) => !last(f).startsWith(words[0]))];
}
