// The menu items that lead to the administration area's dialogs: the quick
// rule and the sender sweep of a message, and the folder tools of a folder.
// The dialogs themselves load with that area when first chosen.

import { loadAdmin } from "../core/areas";
import { t } from "../core/i18n";
import type { MenuItem } from "../core/ui";
import type { Folder } from "./folders";

type Dialog = Parameters<Awaited<ReturnType<typeof loadAdmin>>["openAdminDialog"]>[0];
const open = (d: Dialog) => void loadAdmin().then((m) => m.openAdminDialog(d));

export interface MessageTarget {
  account: string;
  folder: string;
  /** The folder's role, when it has one. */
  role?: string | null;
  uid: number;
  from: { name?: string | null; address?: string | null } | null | undefined;
  subject: string;
}

/** "Bu postadan kural oluştur…" and, for mail with a sender outside Trash, Sent and Drafts, the sender sweep. */
export function messageToolItems(m: MessageTarget): MenuItem[] {
  const from = m.from?.address ? { name: m.from.name ?? "", address: m.from.address } : null;
  const items: MenuItem[] = [
    { label: t("Bu postadan kural oluştur…"), onSelect: () => open({ kind: "quickRule", accId: m.account, folder: m.folder, uid: m.uid, from, subject: m.subject }) },
  ];
  if (from && m.role !== "trash" && m.role !== "sent" && m.role !== "drafts")
    items.push({
      label: t("Bu gönderenden gelenleri temizle"),
      onSelect: () => open({ kind: "sweep", accId: m.account, folder: m.folder, uid: m.uid, from, subject: m.subject }),
    });
  return items;
}

/** The folder menu's tools: information, clean-up and (for folders of the user's own) moving. */
export function folderToolItems(account: string, f: Folder): MenuItem[] {
  const items: MenuItem[] = [{ label: t("Klasör bilgisi"), onSelect: () => open({ kind: "info", accId: account, folder: f.path }) }];
  if (f.selectable !== false) items.push({ label: t("Eski postaları temizle"), onSelect: () => open({ kind: "cleanup", accId: account, folder: f.path }) });
  if (!f.role) items.push({ label: t("Klasörü taşı"), onSelect: () => open({ kind: "move", accId: account, folder: f.path }) });
  return items;
}
