// The detail pane of a task: done, title, star, due date and time, reminder, the message it was
// made from, notes and the dates. Title and notes edits are sent together 700 ms after the last
// change, and at once on Enter in the title, on leaving a field, on closing and on deleting.

import { useEffect, useRef, useState } from "react";
import { t } from "../core/i18n";
import { useShell } from "../core/shell";
import type { Task } from "../core/tasks";
import { toast } from "../core/ui";
import { changeTask, confirmTaskDelete, openDueMenu, openReminderMenu, tickTask } from "./taskActions";
import { dateText, dayMonth, reminderText, timeChoices } from "./taskModel";

const SAVE_DELAY_MS = 700;


export function TaskDetail({ acc, task, today, onClose }: { acc: string; task: Task; today: string; onClose: () => void }) {
  const shell = useShell();
  const [title, setTitle] = useState(task.title);
  const [notes, setNotes] = useState(task.notes);
  const pending = useRef<{ title?: string; notes?: string }>({});
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const flush = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const p = pending.current;
    pending.current = {};
    if (p.title !== undefined && (!p.title || p.title === task.title)) delete p.title;
    if (p.notes !== undefined && p.notes === task.notes) delete p.notes;
    if (Object.keys(p).length) void changeTask(acc, task.id, p);
  };
  const later = (patch: { title?: string; notes?: string }) => {
    pending.current = { ...pending.current, ...patch };
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(flush, SAVE_DELAY_MS);
  };
  const flushRef = useRef(flush);
  flushRef.current = flush;
  useEffect(() => () => flushRef.current(), []);

  const close = () => {
    flush();
    onClose();
  };
  const openMessage = () => {
    const src = task.source;
    if (!src?.uid) return toast.error(t("Posta bulunamadı; taşınmış ya da silinmiş olabilir"));
    shell.setView({ kind: "mail", folder: src.folder });
    shell.setSel({ account: acc, folder: src.folder, uid: src.uid });
  };

  return (
    <aside className="task-detail" aria-label={t("Görev ayrıntısı")}>
      <div className="task-detail-head">
        <input type="checkbox" checked={task.done} aria-label={t("Tamamlandı")} onChange={(e) => tickTask(acc, task, e.target.checked)} />
        <textarea
          className="task-detail-title"
          aria-label={t("Görev başlığı")}
          maxLength={300}
          rows={2}
          value={title}
          onChange={(e) => {
            const v = e.target.value.replace(/[\r\n]+/g, " ");
            setTitle(v);
            later({ title: v.trim() });
          }}
          onKeyDown={(e) => e.key === "Enter" && (e.preventDefault(), flush())}
          onBlur={flush}
        />
        <button type="button" className={`star${task.starred ? " on" : ""}`} aria-pressed={task.starred} aria-label={t("Önemli")} onClick={() => void changeTask(acc, task.id, { starred: !task.starred })}>
          {task.starred ? "★" : "☆"}
        </button>
        <button type="button" className="link-button" aria-label={t("Kapat (Esc)")} title={t("Kapat (Esc)")} onClick={close}>
          ×
        </button>
      </div>
      <div className="task-detail-row">
        <button type="button" className="link-button" onClick={(e) => openDueMenu(e.currentTarget, task.dueDate, today, (d) => void changeTask(acc, task.id, { dueDate: d }))}>
          {task.dueDate ? t("Son tarih: {x}", { x: dateText(task.dueDate, today) }) : t("Son tarih ekle")}
        </button>
        {task.dueDate && (
          <label className="inline">
            {t("Saat")}
            <select value={task.dueTime ?? ""} onChange={(e) => void changeTask(acc, task.id, { dueTime: e.target.value || null })}>
              <option value="">{t("Saat yok")}</option>
              {timeChoices(task.dueTime).map((x) => (
                <option key={x} value={x}>
                  {x}
                </option>
              ))}
            </select>
          </label>
        )}
      </div>
      <div className="task-detail-row">
        <button type="button" className="link-button" onClick={(e) => openReminderMenu(e.currentTarget, task, (ms) => void changeTask(acc, task.id, { remindAt: ms }))}>
          {task.remindAt ? t("Hatırlat: {x}", { x: reminderText(task.remindAt, today) }) : t("Hatırlatma ekle")}
        </button>
        {task.remindAt && !task.done && <p className="muted small">{t("Hatırlatma bu pencerede ve bildirimleri açık telefonunuzda çıkar.")}</p>}
      </div>
      {task.source && (
        <div className="task-source">
          <strong>{task.source.subject || t("(konu yok)")}</strong>
          {task.source.from && <span className="muted">{task.source.from}</span>}
          <button type="button" onClick={openMessage}>
            {t("Postayı aç")}
          </button>
        </div>
      )}
      <textarea
        className="task-notes"
        aria-label={t("Not")}
        placeholder={t("Not ekleyin")}
        maxLength={5000}
        value={notes}
        onChange={(e) => {
          setNotes(e.target.value);
          later({ notes: e.target.value });
        }}
        onBlur={flush}
      />
      <footer className="task-detail-foot muted">
        <span>{task.done && task.doneAt ? t("Tamamlandı: {x}", { x: dayMonth(task.doneAt, "long") }) : t("Oluşturuldu: {x}", { x: dayMonth(task.createdAt, "long", true) })}</span>
        <button type="button" className="danger" onClick={() => (flush(), void confirmTaskDelete(acc, task).then((ok) => ok && onClose()))}>
          {t("Sil")}
        </button>
      </footer>
    </aside>
  );
}
