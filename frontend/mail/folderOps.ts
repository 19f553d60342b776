// Folder operations of the folder menu (and of the list's "Diğer" menu):
// mark all read, favourites, create, rename, delete and empty. Every one
// reloads the folder list when it completes.

import type { QueryClient } from "@tanstack/react-query";
import { accountPath, errorText, queryString, request } from "../core/api";
import { t } from "../core/i18n";
import { invalidateFolderLists } from "../core/listCache";
import { qk } from "../core/query";
import { confirmDialog, toast } from "../core/ui";
import { displayName, type Folder } from "./folders";

export const EMPTY_SLOW_COUNT = 500;

function reloadFolders(qc: QueryClient, account: string): Promise<void> {
  return qc.invalidateQueries({ queryKey: qk.folders(account) });
}

export async function markAllRead(qc: QueryClient, account: string, folder: Folder | string): Promise<void> {
  const path = typeof folder === "string" ? folder : folder.path;
  const role = typeof folder === "string" ? null : folder.role;
  try {
    const r = await request<{ updated?: number }>("POST", `${accountPath(account)}/mark-all-read`, { folder: path }, { timeoutMs: 90000 });
    toast.ok(t("{n} posta okundu işaretlendi", { n: typeof r?.updated === "number" ? r.updated : 0 }));
  } catch (e) {
    toast.error(errorText(e));
  } finally {
    await Promise.all([
      reloadFolders(qc, account),
      invalidateFolderLists(qc, account, path),
      role ? invalidateFolderLists(qc, account, role) : null,
    ]).catch(() => {});
  }
}

export async function toggleFavourite(qc: QueryClient, account: string, f: Folder): Promise<void> {
  try {
    await request("POST", `${accountPath(account)}/folders/favorite`, { path: f.path, on: typeof f.favorite !== "number" });
  } catch (e) {
    toast.error(errorText(e));
  }
  await reloadFolders(qc, account).catch(() => {});
}

/** Creates a folder; throws the service's error so the dialog can show it. */
export async function createFolder(qc: QueryClient, account: string, name: string, parent: Folder | null): Promise<void> {
  const body: Record<string, unknown> = { name: name.trim() };
  if (parent) body.parent = parent.path;
  try {
    await request("POST", `${accountPath(account)}/folders`, body);
  } finally {
    await reloadFolders(qc, account).catch(() => {});
  }
}

/** Renames a folder; resolves with the new path. Throws the service's error. */
export async function renameFolder(qc: QueryClient, account: string, f: Folder, name: string): Promise<string> {
  try {
    const r = await request<{ path?: string }>("PATCH", `${accountPath(account)}/folders`, { path: f.path, name: name.trim() });
    return typeof r?.path === "string" && r.path ? r.path : f.path;
  } finally {
    await reloadFolders(qc, account).catch(() => {});
  }
}

/** Asks, then deletes an (empty) folder. Resolves true when it was deleted. */
export async function deleteFolder(qc: QueryClient, account: string, f: Folder): Promise<boolean> {
  const ok = await confirmDialog({
    title: t("\"{name}\" silinsin mi?", { name: f.name ?? displayName(f) }),
    text: t("Yalnız boş klasör silinebilir. İçinde posta ya da alt klasör varsa önce onları taşıyın veya silin."),
    confirmLabel: t("Sil"),
    danger: true,
  });
  if (ok !== true) return false;
  let done = false;
  try {
    await request("DELETE", `${accountPath(account)}/folders${queryString({ path: f.path })}`);
    done = true;
  } catch (e) {
    toast.error(errorText(e));
  }
  await reloadFolders(qc, account).catch(() => {});
  return done;
}

interface DryRun {
  count?: number;
  permanent?: boolean;
  uidNext?: number;
  uidValidity?: number;
}

/**
 * Empties a folder in two steps. The dry run's snapshot (uidNext and
 * uidValidity) goes with the real request, so mail that arrived in between
 * is left alone.
 */
export async function emptyFolder(
  qc: QueryClient,
  account: string,
  folder: string,
  label: string,
  ask: typeof confirmDialog = confirmDialog,
  done?: () => void,
): Promise<void> {
  let snap: DryRun;
  try {
    snap = (await request<DryRun>("POST", `${accountPath(account)}/folders/empty`, { folder, dryRun: true })) ?? {};
  } catch (e) {
    toast.error(errorText(e));
    return;
  }
  const n = typeof snap.count === "number" ? snap.count : 0;
  if (n === 0) {
    toast.info(t("\"{name}\" zaten boş", { name: label }));
    return;
  }
  const permanent = !!snap.permanent;
  const ok = await ask(
    permanent
      ? {
          title: t("Çöp Kutusu boşaltılsın mı?"),
          text: t("Çöp Kutusu'ndaki {n} posta kalıcı olarak silinir. Bu işlem geri alınamaz.", { n }),
          confirmLabel: t("Kalıcı olarak sil"),
          danger: true,
        }
      : {
          title: t("\"{name}\" boşaltılsın mı?", { name: label }),
          text: t("Bu klasördeki {n} posta Çöp Kutusu'na taşınır. Alt klasörlere dokunulmaz; postaları Çöp Kutusu'ndan geri alabilirsiniz.", { n }),
          confirmLabel: t("Çöp Kutusu'na taşı"),
          danger: true,
        },
  );
  if (ok !== true) return;
  if (n > EMPTY_SLOW_COUNT) toast.info(t("Klasör boşaltılıyor, bu biraz sürebilir…"));
  try {
    const r = await request<{ count?: number; permanent?: boolean }>(
      "POST",
      `${accountPath(account)}/folders/empty`,
      { folder, uidNext: snap.uidNext, uidValidity: snap.uidValidity, permanent },
      { timeoutMs: 600000 },
    );
    const count = typeof r?.count === "number" ? r.count : n;
    toast.ok((r?.permanent ?? permanent) ? t("{n} posta kalıcı olarak silindi", { n: count }) : t("{n} posta Çöp Kutusu'na taşındı", { n: count }));
  } catch (e) {
    toast.error(errorText(e));
  } finally {
    const acc = qk.account(account);
    await Promise.all([
      reloadFolders(qc, account),
      ...["list", "storage", "search", "search-body", "starred", "labeled", "thread"].map((k) => qc.invalidateQueries({ queryKey: [...acc, k] })),
      qc.invalidateQueries({ queryKey: ["unified"] }),
    ]).catch(() => {});
    done?.();
  }
}
