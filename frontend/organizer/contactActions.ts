// The actions shared by the contact list and the contact view: the group menu and deleting.

import { errorText } from "../core/api";
import { t } from "../core/i18n";
import { confirmDialog, openMenu, toast, type MenuItem } from "../core/ui";
import { changeMembers, deleteContacts } from "./addressBook";
import { displayName, groupTicked, type Contact, type Group } from "./contactModel";

/** The group menu for one contact or a selection: ticked groups remove them, others add them. */
export function openGroupMenu(at: HTMLElement, acc: string, groups: Group[], chosen: Contact[], manage: () => void): void {
  const items: MenuItem[] = groups.map((g) => ({
    label: g.name,
    checked: groupTicked(g.id, chosen),
    onSelect: () => {
      const ticked = groupTicked(g.id, chosen);
      const ids = chosen.map((c) => c.id);
      changeMembers(acc, g.id, ticked ? [] : ids, ticked ? ids : [])
        .then((r) =>
          toast.ok(
            ticked
              ? t("{n} kişi “{name}” grubundan çıkarıldı", { n: r?.removed ?? 0, name: g.name })
              : t("{n} kişi “{name}” grubuna eklendi", { n: r?.added ?? 0, name: g.name }),
          ),
        )
        .catch((e) => toast.error(errorText(e)));
    },
  }));
  items.push({ label: t("Yeni grup…"), onSelect: manage });
  openMenu(at, items, t("Gruba ekle / çıkar"));
}

export async function confirmDelete(acc: string, chosen: Contact[]): Promise<boolean> {
  const one = chosen.length === 1;
  const ok = await confirmDialog({
    title: one ? t("“{name}” silinsin mi?", { name: displayName(chosen[0]) }) : t("{n} kişi silinsin mi?", { n: chosen.length }),
    text: t("Bu işlem geri alınamaz."),
    confirmLabel: t("Sil"),
    danger: true,
  });
  if (ok !== true) return false;
  try {
    await deleteContacts(acc, chosen.map((c) => c.id));
    toast.ok(one ? t("Kişi silindi") : t("{n} kişi silindi", { n: chosen.length }));
    return true;
  } catch (e) {
    toast.error(errorText(e));
    return false;
  }
}

