// "Göreve ekle" in the message menus: a task titled by the subject, linked to the message.

import { t } from "../core/i18n";
import type { Shell } from "../core/shell";
import { toast } from "../core/ui";
import { createTask } from "./taskActions";

export interface MessageForTask {
  account: string;
  folder: string;
  uid: number;
  messageId?: string | null;
  subject?: string | null;
  from?: { name?: string | null; address?: string | null } | null;
}

/** The sender as a task's source keeps it: "Name <address>", or the address alone. */
export function senderText(from: MessageForTask["from"]): string {
  const address = from?.address?.trim() ?? "";
  const name = from?.name?.trim() ?? "";
  if (!address) return name;
  return name && name !== address ? `${name} <${address}>` : address;
}

export async function addTaskFromMessage(m: MessageForTask, shell: Pick<Shell, "setAccount" | "setView" | "acc">): Promise<void> {
  const subject = m.subject?.trim() ?? "";
  const task = await createTask(m.account, {
    title: (subject || t("(konu yok)")).slice(0, 300),
    source: { folder: m.folder, uid: m.uid, messageId: m.messageId ?? "", subject, from: senderText(m.from) },
  });
  if (!task) return;
  toast.ok(t("Görevlere eklendi"), {
    action: {
      label: t("Görevi aç"),
      run: () => {
        if (shell.acc?.id !== m.account) shell.setAccount(m.account);
        shell.setView({ kind: "tasks", taskId: task.id });
      },
    },
  });
}
