// The subject field, offering subjects of earlier sent mail once the user
// types in it.

import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { formatListDate } from "../core/datetime";
import { t } from "../core/i18n";
import { hideSuggestion, sentSubjects, useHidden } from "./fieldData";
import { fold, stripPrefixes, subjectListFits, subjectSuggestions, type SubjectSuggestion } from "./suggestions";

const DEBOUNCE_MS = 300;

export interface SubjectFieldProps {
  id: string;
  accId: string;
  value: string;
  onChange: (s: string) => void;
  suggest: boolean;
}

export function SubjectField({ id, accId, value, onChange, suggest }: SubjectFieldProps) {
  const [typed, setTyped] = useState(false);
  const [focused, setFocused] = useState(false);
  const [debounced, setDebounced] = useState("");
  const [rows, setRows] = useState<SubjectSuggestion[]>([]);
  const [hi, setHi] = useState(0);
  const [closed, setClosed] = useState(false);
  const hidden = useHidden(accId, "subj");
  const hiddenRef = useRef(hidden);
  hiddenRef.current = hidden;

  useEffect(() => {
    if (!suggest || !typed) return;
    const h = setTimeout(() => setDebounced(value), DEBOUNCE_MS);
    return () => clearTimeout(h);
  }, [value, typed, suggest]);

  useEffect(() => {
    const q = debounced.replace(/\s+/g, " ").trim();
    if (!suggest || fold(q).length < 2) {
      setRows([]);
      return;
    }
    let live = true;
    sentSubjects(accId, q)
      .then((sent) => {
        if (!live) return;
        setRows(subjectSuggestions(q, sent, hiddenRef.current));
        setHi(0);
        setClosed(false);
      })
      .catch(() => live && setRows([]));
    return () => {
      live = false;
    };
  }, [accId, debounced, suggest]);

  // A subject hidden from another row disappears at once.
  const shown = rows.filter((r) => !hidden.some((h) => fold(stripPrefixes(h)) === fold(r.subject)));
  const open = suggest && focused && !closed && shown.length > 0 && subjectListFits(value, debounced);
  const cur = open ? shown[Math.min(hi, shown.length - 1)] : null;

  const pick = (r: SubjectSuggestion) => {
    onChange(r.subject);
    setClosed(true);
  };
  const hide = (r: SubjectSuggestion) => void hideSuggestion(accId, "subj", r.subject);

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (!open || !cur) return;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const n = shown.length;
      setHi((i) => (Math.min(i, n - 1) + (e.key === "ArrowDown" ? 1 : n - 1)) % n);
    } else if (e.key === "Enter" || e.key === "Tab") {
      e.preventDefault();
      pick(cur);
    } else if (e.key === "Delete" && e.shiftKey) {
      e.preventDefault();
      hide(cur);
    } else if (e.key === "Escape") {
      e.stopPropagation();
      setClosed(true);
    }
  };

  const now = new Date();
  return (
    <div className="compose-row compose-subject">
      <label htmlFor={id}>{t("Konu")}</label>
      <div className="chips-input">
        <input
          id={id}
          value={value}
          maxLength={300}
          autoComplete="off"
          role="combobox"
          aria-expanded={open}
          aria-controls={`${id}-sug`}
          aria-autocomplete="list"
          onChange={(e) => (onChange(e.target.value), setTyped(true), setClosed(false))}
          onKeyDown={onKey}
          onFocus={() => setFocused(true)}
          onBlur={() => setFocused(false)}
        />
        {open && (
          <ul className="compose-suggest" role="listbox" id={`${id}-sug`}>
            {shown.map((r, i) => {
              const d = r.date ? new Date(r.date) : null;
              const when = d && !Number.isNaN(d.getTime()) ? formatListDate(d, now) : "";
              return (
                <li
                  key={r.subject}
                  role="option"
                  aria-selected={r === cur}
                  className={r === cur ? "active" : ""}
                  onMouseDown={(e) => (e.preventDefault(), pick(r))}
                  onMouseEnter={() => setHi(i)}
                >
                  <span className="sug-main">
                    <span className="sug-name">{r.subject}</span>
                    {when && <small>{t("Son gönderim: {when}", { when })}</small>}
                  </span>
                  <button
                    type="button"
                    className="sug-hide"
                    title={t("Bu öneriyi kaldır")}
                    aria-label={t("Bu öneriyi kaldır")}
                    onMouseDown={(e) => (e.preventDefault(), e.stopPropagation(), hide(r))}
                  >
                    ×
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </div>
    </div>
  );
}
