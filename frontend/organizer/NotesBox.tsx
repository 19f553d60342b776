// The side bar's notes (the box around them is the side bar's): adding a note, editing one in place (saved a second after typing
// stops), its colour and pin, deleting, and the first six with the rest behind a toggle.

import { useQuery } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { errorText, get, request } from "../core/api";
import { t } from "../core/i18n";
import { qk, queryClient } from "../core/query";
import { confirmDialog, toast } from "../core/ui";
import { dayMonth } from "./taskModel";
import "./organizer.css";

export interface Note {
  id: string;
  text: string;
  color: string;
  pinned: boolean;
  updatedAt: number;
}

const COLORS: Array<[string, string]> = [
  ["", "Renksiz"],
  ["sari", "Sarı"],
  ["yesil", "Yeşil"],
  ["mavi", "Mavi"],
  ["pembe", "Pembe"],
  ["mor", "Mor"],
];
const SHOWN = 6;
const SAVE_DELAY_MS = 1000;

const notesPath = (acc: string) => `/v1/accounts/${encodeURIComponent(acc)}/notes`;

async function changed(acc: string, run: Promise<unknown>): Promise<boolean> {
  try {
    await run;
    return true;
  } catch (e) {
    toast.error(errorText(e));
    return false;
  } finally {
    void queryClient.invalidateQueries({ queryKey: qk.notes(acc) });
  }
}


function NoteItem({ acc, note, max }: { acc: string; note: Note; max: number }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(note.text);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const saved = useRef(note.text);
  const save = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const v = text;
    if (!v.trim() || v === saved.current) return;
    saved.current = v;
    void changed(acc, request("PUT", `${notesPath(acc)}/${encodeURIComponent(note.id)}`, { text: v }));
  };
  const saveRef = useRef(save);
  saveRef.current = save;
  useEffect(() => {
    if (!editing) return;
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => saveRef.current(), SAVE_DELAY_MS);
  }, [text, editing]);
  useEffect(() => () => saveRef.current(), []);
  const done = () => (save(), setEditing(false));
  const remove = async () => {
    const ok = await confirmDialog({ title: t("Not silinsin mi?"), text: note.text.slice(0, 120), confirmLabel: t("Sil"), danger: true });
    if (ok === true) void changed(acc, request("DELETE", `${notesPath(acc)}/${encodeURIComponent(note.id)}`));
  };
  return (
    <li className={`note${note.color ? ` note-${note.color}` : ""}${note.pinned ? " pinned" : ""}`} data-note={note.id}>
      {editing ? (
        <div className="note-edit">
          <textarea aria-label={t("Not")} maxLength={max} value={text} autoFocus onChange={(e) => setText(e.target.value)} onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), done())} />
          <div className="note-colors" role="radiogroup" aria-label={t("Renk")}>
            {COLORS.map(([c, label]) => (
              <button
                key={c || "none"}
                type="button"
                role="radio"
                aria-checked={note.color === c}
                aria-label={t(label)}
                title={t(label)}
                className={`swatch${c ? ` note-${c}` : ""}`}
                onClick={() => void changed(acc, request("PUT", `${notesPath(acc)}/${encodeURIComponent(note.id)}`, { color: c }))}
              />
            ))}
          </div>
          <button type="button" onClick={done}>
            {t("Bitti")}
          </button>
        </div>
      ) : (
        <button type="button" className="note-text" onClick={() => (setText(note.text), (saved.current = note.text), setEditing(true))}>
          {note.text}
        </button>
      )}
      <div className="note-foot muted">
        <span>{dayMonth(note.updatedAt, "short")}</span>
        <button
          type="button"
          className="link-button"
          aria-pressed={note.pinned}
          title={note.pinned ? t("Sabitlemeyi kaldır") : t("Üste sabitle")}
          aria-label={note.pinned ? t("Sabitlemeyi kaldır") : t("Üste sabitle")}
          onClick={() => void changed(acc, request("PUT", `${notesPath(acc)}/${encodeURIComponent(note.id)}`, { pinned: !note.pinned }))}
        >
          📌
        </button>
        <button type="button" className="link-button" aria-label={t("Sil")} title={t("Sil")} onClick={() => void remove()}>
          🗑
        </button>
      </div>
    </li>
  );
}

export function NotesBox({ accountId }: { accountId: string }) {
  const q = useQuery({
    queryKey: qk.notes(accountId),
    queryFn: () => get<{ notes?: Note[]; maxChars?: number }>(notesPath(accountId)),
    enabled: !!accountId,
  });
  const [draft, setDraft] = useState("");
  const [all, setAll] = useState(false);
  const max = typeof q.data?.maxChars === "number" ? q.data.maxChars : 10000;
  const notes = Array.isArray(q.data?.notes) ? q.data.notes : [];
  const add = async () => {
    const v = draft;
    if (!v.trim()) return;
    if (await changed(accountId, request("POST", notesPath(accountId), { text: v }))) setDraft("");
  };
  return (
    <div className="notes-box">
      <div className="note-add">
        <textarea
          aria-label={t("Not ekleyin…")}
          placeholder={t("Not ekleyin…")}
          maxLength={max}
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && e.ctrlKey && (e.preventDefault(), void add())}
        />
        <button type="button" disabled={!draft.trim()} onClick={() => void add()}>
          {t("Ekle")}
        </button>
      </div>
      {q.isPending && (
        <p className="muted" role="status">
          {t("Yükleniyor…")}
        </p>
      )}
      {q.isError && <p role="alert">{errorText(q.error)}</p>}
      <ul className="note-list">
        {(all ? notes : notes.slice(0, SHOWN)).map((n) => (
          <NoteItem key={n.id} acc={accountId} note={n} max={max} />
        ))}
      </ul>
      {notes.length > SHOWN && (
        <button type="button" className="link-button" onClick={() => setAll(!all)}>
          {all ? t("Daha az göster") : t("Tümünü göster ({n})", { n: notes.length })}
        </button>
      )}
    </div>
  );
}
