// The folder picker of rules and folder tools: a button with the chosen
// folder's label that opens a searchable list. Entries that cannot be picked
// show their reason; the list opens below the button, or above it when there
// is more room there.

import { useLayoutEffect, useMemo, useRef, useState } from "react";
import { t } from "../core/i18n";
import { displayName, turkishFold, type Folder } from "../mail";

export interface PickerEntry {
  folder: Folder;
  /** Why it cannot be picked; absent when it can. */
  disabled?: string;
  /** Shown instead of the folder's label (the top-level entry of a move). */
  label?: string;
}

/** The entries matching the typed words (all of them), those whose last segment begins with the first word first. */
export function matchEntries(entries: PickerEntry[], query: string): PickerEntry[] {
  const words = turkishFold(query).split(/[ /]+/).filter(Boolean);
  if (!words.length) return entries;
  const label = (e: PickerEntry) => e.label ?? displayName(e.folder);
  const hits = entries.filter((e) => words.every((w) => turkishFold(label(e)).includes(w)));
  const last = (e: PickerEntry) => turkishFold(label(e).split(" / ").pop() ?? "");
  return [...hits.filter((e) => last(e).startsWith(words[0])), ...hits.filter((e) => !last(e).startsWith(words[0]))];
}

export function FolderPicker({
  entries,
  value,
  onChange,
  label,
}: {
  entries: PickerEntry[];
  value: string;
  onChange: (path: string) => void;
  label: string;
}) {
  const [open, setOpen] = useState<{ q: string } | null>(null);
  const [active, setActive] = useState(0);
  const btn = useRef<HTMLButtonElement>(null);
  const pop = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number; width: number; maxHeight: number } | null>(null);
  const chosen = entries.find((e) => e.folder.path === value);
  const list = useMemo(() => matchEntries(entries, open?.q ?? ""), [entries, open?.q]);
  const shown = chosen ? chosen.label ?? displayName(chosen.folder) : t("Klasör seçin…");

  useLayoutEffect(() => {
    if (!open || !btn.current) return;
    const r = btn.current.getBoundingClientRect();
    const below = innerHeight - r.bottom;
    const above = r.top;
    const up = below < 240 && above > below;
    const maxHeight = Math.min(380, (up ? above : below) - 8);
    const width = Math.max(260, r.width);
    const left = Math.max(4, Math.min(r.left, innerWidth - width - 4));
    setPlace({ left, width, maxHeight, top: up ? Math.max(4, r.top - maxHeight - 4) : r.bottom + 4 });
  }, [open]);

  const close = (refocus = true) => {
    setOpen(null);
    if (refocus) btn.current?.focus();
  };
  const pick = (e: PickerEntry | undefined) => {
    if (!e || e.disabled) return;
    onChange(e.folder.path);
    close();
  };

  return (
    <span className="folder-picker">
      <button
        ref={btn}
        type="button"
        className="folder-picker-button"
        aria-label={`${label}: ${shown}`}
        aria-haspopup="listbox"
        aria-expanded={!!open}
        onClick={() => (open ? close() : (setActive(Math.max(0, entries.indexOf(chosen!))), setOpen({ q: "" })))}
        onKeyDown={(e) => {
          if (open) return;
          if (e.key === "ArrowDown" || e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            setActive(Math.max(0, entries.indexOf(chosen!)));
            setOpen({ q: "" });
          } else if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
            e.preventDefault();
            setActive(0);
            setOpen({ q: e.key });
          }
        }}
      >
        {shown}
      </button>
      {open && (
        <div
          ref={pop}
          className="folder-picker-pop"
          style={place ? { left: place.left, top: place.top, width: place.width, maxHeight: place.maxHeight } : { visibility: "hidden" }}
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              e.stopPropagation();
              close();
            } else if (e.key === "Tab") close(false);
          }}
        >
          <input
            autoFocus
            className="folder-picker-search"
            placeholder={t("Klasör ara…")}
            aria-label={t("Klasör ara…")}
            value={open.q}
            onChange={(e) => {
              setOpen({ q: e.target.value });
              setActive(0);
            }}
            onKeyDown={(e) => {
              if (e.key === "ArrowDown") {
                e.preventDefault();
                setActive((i) => Math.min(list.length - 1, i + 1));
              } else if (e.key === "ArrowUp") {
                e.preventDefault();
                setActive((i) => Math.max(0, i - 1));
              } else if (e.key === "Enter") {
                e.preventDefault();
                pick(list[active]);
              }
            }}
          />
          <ul role="listbox" aria-label={label}>
            {list.map((e, i) => (
              <li
                key={e.folder.path + (e.label ?? "")}
                role="option"
                aria-selected={i === active}
                aria-disabled={e.disabled ? true : undefined}
                className={`${i === active ? "active" : ""}${e.disabled ? " disabled" : ""}`}
                title={e.disabled}
                onMouseDown={(ev) => ev.preventDefault()}
                onClick={() => pick(e)}
              >
                <span>{e.label ?? displayName(e.folder)}</span>
                {e.disabled && <small>{e.disabled}</small>}
              </li>
            ))}
          </ul>
          {list.length === 0 ? <div className="folder-picker-foot">{t("Bu adla klasör yok")}</div> : <div className="folder-picker-foot">{t("Klasör: {n}", { n: list.length })}</div>}
        </div>
      )}
    </span>
  );
}
