// The tasks screen: filters with their counts, quick adding with a due date, a reminder and a
// star, the open tasks in their due groups and the done ones under a folding header, and the
// detail pane of the chosen task.

import { useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../core/api";
import { useClockOffset } from "../core/clock";
import { t } from "../core/i18n";
import { useShell } from "../core/shell";
import { today as todayDate, useTasks, type Task } from "../core/tasks";
import { changeTask, confirmTaskDelete, createTask, openDueMenu, openReminderMenu, TaskPickerHost, tickTask } from "./taskActions";
import { TaskDetail } from "./TaskDetail";
import { dateText, dueGroup, dueText, groupTasks, groupTitle, inFilter, reminderText, sourceText, type TaskFilter } from "./taskModel";
import "./organizer.css";

const FILTERS: Array<[TaskFilter, string]> = [
  ["all", "Tümü"],
  ["today", "Bugün"],
  ["starred", "Önemli"],
  ["done", "Tamamlanan"],
];

function TaskRow({ acc, task, today, selected, onOpen }: { acc: string; task: Task; today: string; selected: boolean; onOpen: () => void }) {
  const overdue = dueGroup(task, today) === "overdue";
  const due = task.dueDate ? (overdue ? t("Gecikti · {x}", { x: dueText(task, today) }) : dueText(task, today)) : "";
  return (
    <li className={`task-row${selected ? " selected" : ""}${task.done ? " done" : ""}`} data-task={task.id}>
      <input type="checkbox" checked={task.done} aria-label={task.done ? t("Tamamlanmadı yap") : t("Tamamlandı yap")} onChange={(e) => tickTask(acc, task, e.target.checked)} />
      <button type="button" className="task-main" onClick={onOpen}>
        <span className="task-title">{task.title}</span>
        <span className="task-meta muted">
          {due && <span className={overdue ? "overdue" : task.dueDate === today ? "due-today" : ""}>{due}</span>}
          {task.remindAt && !task.done && <span>⏰ {reminderText(task.remindAt, today)}</span>}
          {task.source && <span title={t("Postadan oluşturuldu")}>✉ {sourceText(task.source)}</span>}
          {task.notes && <span aria-label={t("Notu var")}>✎</span>}
        </span>
      </button>
      <button type="button" className="link-button" aria-label={t("Sil")} title={t("Sil")} onClick={() => void confirmTaskDelete(acc, task)}>
        🗑
      </button>
      <button
        type="button"
        className={`star${task.starred ? " on" : ""}`}
        aria-pressed={task.starred}
        aria-label={t("Önemli")}
        title={t("Önemli")}
        onClick={() => void changeTask(acc, task.id, { starred: !task.starred })}
      >
        {task.starred ? "★" : "☆"}
      </button>
    </li>
  );
}

function AddRow({ acc, filter, today }: { acc: string; filter: TaskFilter; today: string }) {
  const [title, setTitle] = useState("");
  const [due, setDue] = useState<string | null>(null);
  const [remind, setRemind] = useState<number | null>(null);
  const [star, setStar] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const add = () => {
    const v = title.replace(/\s+/g, " ").trim();
    if (!v) return;
    void createTask(acc, { title: v, dueDate: due ?? (filter === "today" ? today : null), remindAt: remind, starred: star || filter === "starred" });
    setTitle("");
    setDue(null);
    setRemind(null);
    setStar(false);
    field.current?.focus();
  };
  return (
    <div className="task-add">
      <input
        ref={field}
        aria-label={t("Görev ekle")}
        placeholder={t("Görev ekle")}
        maxLength={300}
        value={title}
        onChange={(e) => setTitle(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && (e.preventDefault(), add())}
      />
      <button type="button" className={due ? "pill on" : "pill"} onClick={(e) => openDueMenu(e.currentTarget, due, today, setDue)}>
        {due ? dateText(due, today) : t("Son tarih")}
      </button>
      <button type="button" className={remind ? "pill on" : "pill"} onClick={(e) => openReminderMenu(e.currentTarget, { dueDate: due, dueTime: null, remindAt: remind }, setRemind)}>
        {remind ? reminderText(remind, today) : t("Hatırlat")}
      </button>
      <button type="button" className={star ? "pill on" : "pill"} aria-pressed={star} onClick={() => setStar(!star)}>
        {t("Önemli")}
      </button>
      <button type="button" className="primary" disabled={!title.trim()} onClick={add}>
        {t("Ekle")}
      </button>
    </div>
  );
}

export function TasksScreen() {
  const shell = useShell();
  const acc = shell.acc?.id ?? "";
  useClockOffset();
  const asked = shell.view.kind === "tasks" ? shell.view.taskId : undefined;
  const q = useTasks(acc);
  const [filter, setFilter] = useState<TaskFilter>("all");
  const [open, setOpen] = useState<string | null>(asked ?? null);
  const [doneOpen, setDoneOpen] = useState(false);
  const today = todayDate();
  useEffect(() => {
    if (asked) setOpen(asked);
  }, [asked]);
  useEffect(() => {
    const h = (e: KeyboardEvent) => e.key === "Escape" && !document.querySelector(".overlay, .menu") && setOpen(null);
    addEventListener("keydown", h);
    return () => removeEventListener("keydown", h);
  }, []);

  const tasks = useMemo(() => q.data?.tasks ?? [], [q.data]);
  const { groups, done } = useMemo(() => groupTasks(tasks, filter, today), [tasks, filter, today]);
  const current = tasks.find((x) => x.id === open) ?? null;
  const counts = useMemo(() => Object.fromEntries(FILTERS.map(([f]) => [f, tasks.filter((x) => inFilter(x, f, today)).length])), [tasks, today]);
  const showDone = filter === "done" || doneOpen;
  const empty =
    filter === "all"
      ? null
      : filter === "today"
        ? t("Bugün için görev yok")
        : filter === "starred"
          ? t("Önemli görev yok")
          : t("Tamamlanan görev yok");
  const nothing = filter === "done" ? done.length === 0 : groups.length === 0;

  return (
    <section className="tasks-screen" data-screen="tasks" aria-label={t("Görevler")}>
      <div className="tasks-list">
        <h2 className="screen-title">{t("Görevler")}</h2>
        <p className="muted lead">{t("Yapılacaklarınız. Bir postayı sağ tık ya da ⋯ menüsünden göreve çevirebilirsiniz; hatırlatmalar telefonunuza da gelir.")}</p>
        <div className="chips" role="tablist" aria-label={t("Görevler")}>
          {FILTERS.map(([f, label]) => (
            <button key={f} type="button" role="tab" aria-selected={filter === f} className={filter === f ? "chip active" : "chip"} onClick={() => setFilter(f)}>
              {t(label)}
              {counts[f] > 0 && <span className="count">{counts[f]}</span>}
            </button>
          ))}
        </div>
        {filter !== "done" && <AddRow acc={acc} filter={filter} today={today} />}
        {q.isError ? (
          <div className="empty" role="alert">
            <strong>{t("Yüklenemedi")}</strong> {errorText(q.error)}
          </div>
        ) : q.isPending ? null : nothing && filter === "all" ? (
          <div className="empty">
            <strong>{t("Yapılacak bir şey yok")}</strong>
            <p className="muted">{t("Yukarıdan ekleyin ya da bir postaya sağ tıklayıp “Göreve ekle”yi seçin.")}</p>
          </div>
        ) : nothing ? (
          <p className="empty">{empty}</p>
        ) : null}
        {groups.map((g) => (
          <section key={g.group} className="task-group" data-group={g.group} aria-label={groupTitle(g.group)}>
            <h3>{groupTitle(g.group)}</h3>
            <ul>
              {g.tasks.map((x) => (
                <TaskRow key={x.id} acc={acc} task={x} today={today} selected={x.id === open} onOpen={() => setOpen(x.id)} />
              ))}
            </ul>
          </section>
        ))}
        {done.length > 0 && (
          <section className="task-group" data-group="done" aria-label={groupTitle("done")}>
            <h3>
              <button type="button" className="link-button" aria-expanded={showDone} onClick={() => setDoneOpen(!doneOpen)} disabled={filter === "done"}>
                {showDone ? "▾" : "▸"} {groupTitle("done")} ({done.length})
              </button>
            </h3>
            {showDone && (
              <ul>
                {done.map((x) => (
                  <TaskRow key={x.id} acc={acc} task={x} today={today} selected={x.id === open} onOpen={() => setOpen(x.id)} />
                ))}
              </ul>
            )}
          </section>
        )}
      </div>
      {current && <TaskDetail key={current.id} acc={acc} task={current} today={today} onClose={() => setOpen(null)} />}
      <TaskPickerHost />
    </section>
  );
}
