// Changing tasks: every change is applied to the cached list at once and the list is read
// again afterwards, whether the request succeeded or not; and the due-date and reminder
// menus with their pickers.

import { useState } from "react";
import { errorText, request } from "../core/api";
import { serverNow } from "../core/clock";
import { t } from "../core/i18n";
import { qk, queryClient } from "../core/query";
import { addDays, dayOf, type Task, type TaskList } from "../core/tasks";
import { confirmDialog, FormDialog, openMenu, toast, type MenuItem } from "../core/ui";
import { clockOf, dueChoices, instantAt, reminderChoices } from "./taskModel";

const tasksPath = (acc: string) => `/v1/accounts/${encodeURIComponent(acc)}/tasks`;

export type TaskPatch = Partial<Pick<Task, "title" | "notes" | "dueDate" | "dueTime" | "remindAt" | "starred" | "done">> & { reminderSeen?: boolean };

function patchCache(acc: string, fn: (tasks: Task[]) => Task[]): void {
  queryClient.setQueryData<TaskList>(qk.tasks(acc), (old) => (old ? { ...old, tasks: fn(old.tasks) } : old));
}

async function reread<T>(acc: string, run: Promise<T>): Promise<T | null> {
  try {
    return await run;
  } catch (e) {
    toast.error(errorText(e));
    return null;
  } finally {
    void queryClient.invalidateQueries({ queryKey: qk.tasks(acc) });
  }
}

export function changeTask(acc: string, id: string, patch: TaskPatch): Promise<unknown> {
  patchCache(acc, (list) =>
    list.map((x) => {
      if (x.id !== id) return x;
      const next = { ...x, ...patch } as Task;
      if (patch.dueDate === null) next.dueTime = null;
      if (patch.done !== undefined) next.doneAt = patch.done ? serverNow() : null;
      return next;
    }),
  );
  return reread(acc, request("PATCH", `${tasksPath(acc)}/${encodeURIComponent(id)}`, patch));
}

export function deleteTask(acc: string, id: string): Promise<unknown> {
  patchCache(acc, (list) => list.filter((x) => x.id !== id));
  return reread(acc, request("DELETE", `${tasksPath(acc)}/${encodeURIComponent(id)}`));
}

export interface NewTask {
  title: string;
  dueDate?: string | null;
  remindAt?: number | null;
  starred?: boolean;
  source?: Task["source"];
}

export function createTask(acc: string, body: NewTask): Promise<Task | null> {
  return reread(acc, request<Task>("POST", tasksPath(acc), body));
}

// --- asking and telling

export async function confirmTaskDelete(acc: string, task: Task): Promise<boolean> {
  const ok = await confirmDialog({
    title: task.done ? t("Görev silinsin mi?") : t("“{x}” henüz tamamlanmadı. Yine de silinsin mi?", { x: task.title }),
    text: task.done ? task.title : undefined,
    confirmLabel: t("Sil"),
    danger: true,
  });
  if (ok !== true) return false;
  await deleteTask(acc, task.id);
  toast.ok(t("Görev silindi"));
  return true;
}

export function tickTask(acc: string, task: Task, done: boolean): void {
  void changeTask(acc, task.id, { done });
  if (done)
    toast.ok(t("Tamamlandı: {x}", { x: task.title.slice(0, 60) }), { action: { label: t("Geri al"), run: () => void changeTask(acc, task.id, { done: false }) } });
}

// --- pickers ---------------------------------------------------------------------------------

type Picker = { kind: "date"; value: string; done: (v: string) => void } | { kind: "datetime"; value: string; done: (ms: number) => void };
let showPicker: ((p: Picker | null) => void) | null = null;

/** The date or date-time picker the menus open; one per screen that uses the menus. */
export function TaskPickerHost() {
  const [p, setP] = useState<Picker | null>(null);
  const [value, setValue] = useState("");
  showPicker = (next) => {
    setP(next);
    setValue(next?.value ?? "");
  };
  if (!p) return null;
  const close = () => setP(null);
  return (
    <FormDialog
      title={p.kind === "date" ? t("Tarih seç") : t("Tarih ve saat seç")}
      submitLabel={t("Tamam")}
      canSubmit={!!value}
      onClose={close}
      onSubmit={() => {
        close();
        if (p.kind === "date") p.done(value);
        else p.done(instantAt(value.slice(0, 10), value.slice(11, 16)));
      }}
    >
      <input type={p.kind === "date" ? "date" : "datetime-local"} aria-label={p.kind === "date" ? t("Tarih") : t("Tarih ve saat")} value={value} onChange={(e) => setValue(e.target.value)} autoFocus />
    </FormDialog>
  );
}

export function openDueMenu(at: HTMLElement, current: string | null, today: string, pick: (date: string | null) => void): void {
  const items: MenuItem[] = dueChoices(today).map((c) => ({ label: c.label, checked: c.date === current, onSelect: () => pick(c.date) }));
  items.push({ label: t("Tarih seç…"), onSelect: () => showPicker?.({ kind: "date", value: current ?? today, done: pick }) });
  if (current) items.push({ label: t("Son tarihi kaldır"), onSelect: () => pick(null) });
  openMenu(at, items, t("Son tarih"));
}

export function openReminderMenu(at: HTMLElement, task: Pick<Task, "dueDate" | "dueTime" | "remindAt"> | null, pick: (ms: number | null) => void): void {
  const now = serverNow();
  const items: MenuItem[] = reminderChoices(now, task).map((c) => ({ label: c.label, onSelect: () => pick(c.at) }));
  const start = task?.remindAt ?? instantAt(addDays(dayOf(now), 1), "09:00");
  items.push({ label: t("Tarih ve saat seç…"), onSelect: () => showPicker?.({ kind: "datetime", value: `${dayOf(start)}T${clockOf(start)}`, done: pick }) });
  if (task?.remindAt) items.push({ label: t("Hatırlatmayı kaldır"), onSelect: () => pick(null) });
  openMenu(at, items, t("Hatırlat"));
}
