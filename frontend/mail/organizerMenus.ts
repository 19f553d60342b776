// "Göreve ekle" in the message list's row menu and the reading pane's "Diğer" menu (not in
// lite mode, one message that is not a draft); the organizer area makes the task.

import { useEffect } from "react";
import { loadOrganizer } from "../core/areas";
import { t } from "../core/i18n";
import type { Shell } from "../core/shell";
import { toast } from "../core/ui";
import { mailExtensions } from "./extensions";

type Message = Parameters<Awaited<ReturnType<typeof loadOrganizer>>["addTaskFromMessage"]>[0];

function addTask(m: Message, shell: Shell) {
  void loadOrganizer()
    .then((o) => o.addTaskFromMessage(m, shell))
    .catch((e) => toast.error(String((e as Error)?.message ?? e)));
}

export function useTaskMenus(shell: Shell, lite: boolean): void {
  useEffect(() => {
    if (lite) return;
    const offRow = mailExtensions.rowMenu((rows) => {
      const one = rows.length === 1 ? rows[0] : null;
      if (!one || one.item.draft) return [];
      const it = one.item;
      return [{ label: t("Göreve ekle"), onSelect: () => addTask({ account: one.account, folder: one.folder, uid: it.uid, messageId: it.messageId, subject: it.subject, from: it.from }, shell) }];
    });
    const offPane = mailExtensions.paneMenu((ctx) => {
      if (ctx.inMessageWindow || (ctx.detail as { draft?: boolean }).draft) return [];
      const d = ctx.detail;
      return [{ label: t("Göreve ekle"), onSelect: () => addTask({ account: ctx.account, folder: ctx.folder, uid: ctx.uid, messageId: d.messageId, subject: d.subject, from: d.from }, shell) }];
    });
    return () => {
      offRow();
      offPane();
    };
  }, [shell, lite]);
}
