// The action set of one account: read and star, archive, delete, move,
// snooze and spam reports. Each action changes the cached lists at once and re-reads
// them afterwards; a refused action is rolled back and reported.

import type { QueryClient, QueryKey } from "@tanstack/react-query";
import { accountPath, ApiError, errorText, request } from "../core/api";
import { t } from "../core/i18n";
import {
  folderAliases,
  invalidateFolderLists,
  listQueryFilter,
  patchLists,
  pendingRemoval,
  removeMessages,
  rollback,
} from "../core/listCache";
import { qk } from "../core/query";
import { folderPath as shellFolderPath } from "../core/shell";
import { toast } from "../core/ui";
import { isRole as folderIsRole, type Folder } from "./folders";

export const LIST_RELOAD_MS = 1200;
export const COUNT_RELOAD_MS = 1500;
export const PERMANENT_OFFER_MS = 20000;

// --- debounced reloads --------------------------------------------------------------

interface Pending {
  timer: ReturnType<typeof setTimeout>;
  waiters: Array<() => void>;
}
const listReloads = new Map<string, Pending>();
const countReloads = new Map<string, ReturnType<typeof setTimeout>>();

/**
 * Re-reads a folder's lists (and all inboxes for the inbox) 1.2 s after the
 * last call for it; every caller's promise settles when that reload ends.
 */
export function reloadListsSoon(qc: QueryClient, account: string, folder: string): Promise<void> {
  const key = `${account}|${folderAliases(qc, account, folder).sort().join("\u0000")}`;
  return new Promise((resolve) => {
    const prev = listReloads.get(key);
    if (prev) clearTimeout(prev.timer);
    const waiters = [...(prev?.waiters ?? []), resolve];
    const timer = setTimeout(() => {
      listReloads.delete(key);
      void invalidateFolderLists(qc, account, folder)
        .catch(() => {})
        .then(() => waiters.forEach((w) => w()));
    }, LIST_RELOAD_MS);
    listReloads.set(key, { timer, waiters });
  });
}

/** Reloads the account's folder list (its counts) 1.5 s after the last action. */
export function reloadCountsSoon(qc: QueryClient, account: string): void {
  const prev = countReloads.get(account);
  if (prev) clearTimeout(prev);
  countReloads.set(
    account,
    setTimeout(() => {
      countReloads.delete(account);
      void qc.invalidateQueries({ queryKey: qk.folders(account) });
    }, COUNT_RELOAD_MS),
  );
}

// --- pending marks ---------------------------------------------------------------------

let marked = 0;

/** How many pending-removal marks the actions hold; lists skip the per-row check at 0. */
export function pendingMarks(): number {
  return marked;
}

function mark(qc: QueryClient, account: string, folder: string, uids: number[]): () => void {
  pendingRemoval.add(qc, account, folder, uids);
  marked += uids.length;
  let done = false;
  return () => {
    if (done) return;
    done = true;
    pendingRemoval.delete(qc, account, folder, uids);
    marked -= uids.length;
  };
}

// --- the action set -------------------------------------------------------------------

export type SpamKind = "spam" | "ham";

export interface SpamAnswer {
  list?: { full?: boolean; refused?: string; added?: readonly unknown[] };
}

export interface Actions {
  account: string;
  archive(folder: string, uids: number[]): Promise<boolean>;
  remove(folder: string, uids: number[]): Promise<boolean>;
  moveTo(folder: string, uids: number[], target: string, targetLabel: string): Promise<boolean>;
  setSeen(folder: string, uids: number[], on: boolean): Promise<boolean>;
  setFlag(folder: string, uids: number[], on: boolean): Promise<boolean>;
  spam(folder: string, uids: number[], kind: SpamKind, list: boolean, scope?: string): Promise<boolean>;
  /** Hides the message in the snooze folder until `until` (epoch ms); `whenText` names that time in the toast. */
  snooze(folder: string, uid: number, until: number, whenText: string): Promise<boolean>;
  isRole(folder: string, role: string): boolean;
}

function foldersOf(qc: QueryClient, account: string): Folder[] {
  const d = qc.getQueryData<unknown>(qk.folders(account));
  return Array.isArray(d) ? (d as Folder[]) : [];
}

type Flag = "seen" | "flagged";

/** The text of a spam or not-spam report, with what happened to the sender. */
export function spamToast(kind: SpamKind, askedList: boolean, answer: SpamAnswer | undefined): string {
  let text = kind === "spam" ? t("Spam olarak bildirildi") : t("Spam değil olarak işaretlendi");
  const l = answer?.list;
  if (askedList && l) {
    if (l.full) text += " · " + t("liste dolu, gönderen eklenemedi");
    else if (typeof l.refused === "string" && l.refused) text += " · " + l.refused;
    else if (Array.isArray(l.added) && l.added.length)
      text += " · " + (kind === "spam" ? t("gönderen engellendi") : t("gönderen güvenilenlere eklendi"));
  }
  return text;
}

export function createActions(qc: QueryClient, account: string, folderPath: (role: string) => string): Actions {
  const isRole = (folder: string, role: string) =>
    folderIsRole(foldersOf(qc, account), folder, role) || folder === folderPath(role);

  const detailKeys = (folder: string, uid: number): QueryKey[] =>
    folderAliases(qc, account, folder).map((f) => qk.message(account, f, uid));

  /** Changes the cached unread count of the folder by `delta`, never below 0. */
  const bumpUnread = (folder: string, delta: number) => {
    if (!delta) return;
    const inbox = folder.toLowerCase() === "inbox";
    qc.setQueryData<unknown>(qk.folders(account), (d: unknown) =>
      Array.isArray(d)
        ? (d as Folder[]).map((f) =>
            f.path === folder || (inbox && f.role === "inbox") ? { ...f, unread: Math.max(0, (f.unread ?? 0) + delta) } : f,
          )
        : d,
    );
  };

  async function setFlagValue(field: Flag, folder: string, uids: number[], on: boolean): Promise<boolean> {
    // An older answer in flight must not overwrite the change; the lists are re-read afterwards.
    await qc.cancelQueries(listQueryFilter(qc, account, folder));
    const wanted = new Set(uids);
    const before = new Map<number, boolean | undefined>();
    patchLists(qc, account, folder, (items) =>
      items.map((m) => {
        if (!wanted.has(m.uid)) return m;
        if (!before.has(m.uid)) before.set(m.uid, m[field] as boolean | undefined);
        return { ...m, [field]: on };
      }),
    );
    const details: Array<[QueryKey, unknown]> = [];
    for (const uid of uids)
      for (const key of detailKeys(folder, uid)) {
        const d = qc.getQueryData<Record<string, unknown>>(key);
        if (!d) continue;
        if (!before.has(uid)) before.set(uid, d[field] as boolean | undefined);
        details.push([key, d]);
        qc.setQueryData(key, { ...d, [field]: on });
      }
    // Only messages whose state really changes move the count; unknown ones count.
    const changed = uids.filter((u) => before.get(u) === undefined || !!before.get(u) !== on).length;
    if (field === "seen") bumpUnread(folder, on ? -changed : changed);
    try {
      await request("POST", `${accountPath(account)}/flags`, { folder, uids, [field]: on });
      return true;
    } catch (e) {
      patchLists(qc, account, folder, (items) =>
        items.map((m) => (before.has(m.uid) ? { ...m, [field]: before.get(m.uid) } : m)),
      );
      for (const [key, d] of details) qc.setQueryData(key, d);
      if (field === "seen") bumpUnread(folder, on ? changed : -changed);
      toast.error(errorText(e));
      return false;
    } finally {
      reloadCountsSoon(qc, account);
      void reloadListsSoon(qc, account, folder);
    }
  }

  /** Moves (target a path) or deletes (target null) with pending marks and the trash fallback. */
  async function relocate(folder: string, uids: number[], target: string | null, success: string, permanent = false): Promise<boolean> {
    return removing(
      folder,
      uids,
      async () => {
        if (target === null)
          await request("POST", `${accountPath(account)}/delete`, permanent ? { folder, uids, permanent: true } : { folder, uids });
        else await request("POST", `${accountPath(account)}/move`, { folder, uids, to: target });
        toast.ok(success);
        if (target !== null) void invalidateFolderLists(qc, account, target).catch(() => {});
        void qc.invalidateQueries({ queryKey: [...qk.account(account), "thread"] });
      },
      (e) => {
        const code = e instanceof ApiError ? e.code : null;
        if (target !== null && isRole(target, "trash") && (code === "mailbox_full" || code === "server_error")) {
          const n = uids.length;
          toast.error(errorText(e), {
            ms: PERMANENT_OFFER_MS,
            action: {
              label: n > 1 ? t("{n} postayı kalıcı olarak sil", { n }) : t("Kalıcı olarak sil"),
              run: () =>
                void relocate(folder, uids, null, n > 1 ? t("{n} posta kalıcı olarak silindi", { n }) : t("Kalıcı olarak silindi"), true),
            },
          });
        } else toast.error(errorText(e));
      },
    );
  }

  /**
   * Runs a request that takes messages out of a folder (move, delete, spam,
   * snooze): they are marked and leave the cached lists first; a refusal puts
   * them back and is reported (by `refused`, else as a toast).
   */
  async function removing(
    folder: string,
    uids: number[],
    send: () => Promise<void>,
    refused: (e: unknown) => void = (e) => toast.error(errorText(e)),
  ): Promise<boolean> {
    const unmark = mark(qc, account, folder, uids);
    const touched = removeMessages(qc, account, folder, uids);
    try {
      await send();
      await reloadListsSoon(qc, account, folder);
      unmark();
      return true;
    } catch (e) {
      unmark();
      rollback(qc, touched);
      void reloadListsSoon(qc, account, folder);
      refused(e);
      return false;
    } finally {
      reloadCountsSoon(qc, account);
    }
  }

  return {
    account,
    isRole,
    archive: (folder, uids) =>
      relocate(folder, uids, folderPath("archive"), uids.length > 1 ? t("{n} posta arşivlendi", { n: uids.length }) : t("Arşivlendi")),
    remove(folder, uids) {
      const n = uids.length;
      if (isRole(folder, "trash") || isRole(folder, "junk"))
        return relocate(folder, uids, null, n > 1 ? t("{n} posta kalıcı olarak silindi", { n }) : t("Kalıcı olarak silindi"));
      return relocate(folder, uids, folderPath("trash"), n > 1 ? t("{n} posta çöp kutusuna taşındı", { n }) : t("Çöp kutusuna taşındı"));
    },
    moveTo: (folder, uids, target, label) => relocate(folder, uids, target, t("\"{name}\" klasörüne taşındı", { name: label })),
    setSeen: (folder, uids, on) => setFlagValue("seen", folder, uids, on),
    setFlag: (folder, uids, on) => setFlagValue("flagged", folder, uids, on),
    snooze: (folder, uid, until, whenText) =>
      removing(folder, [uid], async () => {
        await request("POST", `${accountPath(account)}/snooze`, { folder, uid, until });
        toast.ok(t("Ertelendi: {when}", { when: whenText }));
        void qc.invalidateQueries({ queryKey: qk.scheduled(account) });
      }),
    spam: (folder, uids, kind, list, scope = "address") =>
      removing(folder, uids, async () => {
        const answer = await request<SpamAnswer | undefined>("POST", `${accountPath(account)}/spam`, { folder, uids, kind, list, scope }, { timeoutMs: 60000 });
        toast.ok(spamToast(kind, list, answer));
        void invalidateFolderLists(qc, account, kind === "spam" ? folderPath("junk") : "inbox").catch(() => {});
        if (list) void qc.invalidateQueries({ queryKey: [...qk.account(account), "list2"] });
      }),
  };
}

const sets = new Map<string, { qc: QueryClient; actions: Actions }>();

/** The action set of an account, built once per query client. */
export function actionsFor(qc: QueryClient, account: string): Actions {
  const had = sets.get(account);
  if (had && had.qc === qc) return had.actions;
  const actions = createActions(qc, account, (role) => shellFolderPath(foldersOf(qc, account), role));
  sets.set(account, { qc, actions });
  return actions;
}
