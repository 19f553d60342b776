// One recipient field ("Kime", "Bilgi", "Gizli"): addresses as chips, typed
// text committed into chips, and suggestions from the address book and recent
// correspondents under the input.

import { useEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent } from "react";
import { t } from "../core/i18n";
import { addressSuggestions, hideSuggestion, useHidden } from "./fieldData";
import { checkAddress, commitAddresses, namesIn, type Names } from "./model";
import { pickSuggestion, suggestionNames, visibleSuggestions, type AddressSuggestion } from "./suggestions";

const DEBOUNCE_MS = 180;

export function chipTitle(a: string, list: string[], bounced: ReadonlyMap<string, string>, name = ""): { title: string; fix: string | null; cls: string } {
  const p = checkAddress(a);
  const reason = bounced.get(a.trim().toLowerCase());
  if (p) {
    const why = t(p.text, p.vars);
    const fix = p.fix && !list.includes(p.fix) ? p.fix : null;
    return { title: fix ? `${why} — ${t("düzeltmek için tıklayın: {fix}", { fix })}` : why, fix, cls: ` chip-${p.severity}` };
  }
  if (reason !== undefined) return { title: t("Bu adres daha önce geri döndü: {reason}", { reason }), fix: null, cls: " chip-bad chip-bounced" };
  return { title: name ? `${name} <${a}>` : a, fix: null, cls: "" };
}

const initial = (a: string) => (a.trim()[0] ?? "?").toLocaleUpperCase("tr");

export interface RecipientFieldProps {
  accId: string;
  label: string;
  list: string[];
  onChange: (l: string[]) => void;
  /** Display names by lower-case address; `onNames` adds those a pick or a typed `Name <address>` brings. */
  names: Names;
  onNames: (n: Record<string, string>) => void;
  bounced: ReadonlyMap<string, string>;
  /** Enter in the empty input: the caret goes to the start of the body. */
  toBody: () => void;
  autoFocus?: boolean;
}

export function RecipientField({ accId, label, list, onChange, names, onNames, bounced, toBody, autoFocus }: RecipientFieldProps) {
  const [text, setText] = useState("");
  const [picked, setPicked] = useState(false);
  const [focused, setFocused] = useState(false);
  const [items, setItems] = useState<AddressSuggestion[]>([]);
  const [hi, setHi] = useState(0);
  const [closed, setClosed] = useState(false);
  const hidden = useHidden(accId, "addr");
  const latest = useRef("");

  const q = text.trim();
  useEffect(() => {
    latest.current = q;
    if (!q) {
      setItems([]);
      return;
    }
    const h = setTimeout(() => {
      addressSuggestions(accId, q)
        .then((r) => {
          if (latest.current !== q) return;
          setItems(r);
          setHi(0);
          setClosed(false);
        })
        .catch(() => latest.current === q && setItems([]));
    }, DEBOUNCE_MS);
    return () => clearTimeout(h);
  }, [accId, q]);

  const rows = q ? visibleSuggestions(items, list, hidden) : [];
  const open = focused && !closed && rows.length > 0;
  const cur = open ? rows[Math.min(hi, rows.length - 1)] : null;

  const commit = (typed = text) => {
    if (!typed.trim()) return;
    onNames(namesIn(typed));
    onChange(commitAddresses(typed, list));
    setText("");
  };
  const pick = (it: AddressSuggestion) => {
    onNames(suggestionNames(it));
    onChange(pickSuggestion(it, list));
    setText("");
    setItems([]);
  };

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (open && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
      e.preventDefault();
      const n = rows.length;
      setHi((i) => (Math.min(i, n - 1) + (e.key === "ArrowDown" ? 1 : n - 1)) % n);
    } else if ((e.key === "Enter" || e.key === "Tab") && text.trim()) {
      e.preventDefault();
      if (cur) pick(cur);
      else commit();
    } else if (e.key === "Enter" && !text && !e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      toBody();
    } else if (e.key === "," || e.key === ";") {
      e.preventDefault();
      commit();
    } else if (e.key === "Delete" && e.shiftKey && cur) {
      e.preventDefault();
      if (cur.kind === "recent") void hideSuggestion(accId, "addr", cur.address);
    } else if (e.key === "Backspace" && !text && list.length) {
      e.preventDefault();
      if (picked) {
        onChange(list.slice(0, -1));
        setPicked(false);
      } else setPicked(true);
    } else if (e.key === "Delete" && !text && picked && list.length) {
      e.preventDefault();
      onChange(list.slice(0, -1));
      setPicked(false);
    } else if (e.key === "Escape") {
      // Inside the suggestions or with a chip selected, Escape stays in the field.
      if (open || picked) e.stopPropagation();
      if (open) setClosed(true);
      setPicked(false);
    }
  };
  const onPaste = (e: ClipboardEvent<HTMLInputElement>) => {
    const s = e.clipboardData.getData("text");
    if (/[,;\n]/.test(s)) {
      e.preventDefault();
      commit(text + s);
    }
  };
  const listId = `sug-${label}-${accId}`.replace(/[^\w-]/g, "");

  return (
    <div className="compose-row recipients">
      <label>{label}</label>
      <div className="chips">
        {list.map((a, i) => {
          const name = names[a.trim().toLowerCase()] ?? "";
          const c = chipTitle(a, list, bounced, name);
          return (
            <span
              key={a}
              className={`chip${c.cls}${picked && i === list.length - 1 ? " picked" : ""}`}
              title={c.title}
              onClick={() => c.fix && onChange(list.map((x) => (x === a ? c.fix! : x)))}
            >
              <span className="chip-avatar" aria-hidden="true">
                {initial(name || a)}
              </span>
              {name && <span className="chip-name">{name}</span>}
              {a}
              <button type="button" aria-label={t("Kaldır")} onClick={(e) => (e.stopPropagation(), onChange(list.filter((x) => x !== a)))}>
                ×
              </button>
            </span>
          );
        })}
        <div className="chips-input">
          <input
            aria-label={label}
            value={text}
            autoFocus={autoFocus}
            role="combobox"
            aria-expanded={open}
            aria-controls={listId}
            aria-autocomplete="list"
            onChange={(e) => (setText(e.target.value), setPicked(false), setClosed(false))}
            onKeyDown={onKey}
            onFocus={() => setFocused(true)}
            onBlur={() => (setFocused(false), setPicked(false), commit())}
            onPaste={onPaste}
          />
          {open && (
            <ul className="compose-suggest" role="listbox" id={listId}>
              {rows.map((it, i) => (
                <li
                  key={`${it.kind}-${it.groupId ?? it.address}`}
                  role="option"
                  aria-selected={it === cur}
                  className={it === cur ? "active" : ""}
                  onMouseDown={(e) => (e.preventDefault(), pick(it))}
                  onMouseEnter={() => setHi(i)}
                >
                  <span className="chip-avatar" aria-hidden="true">
                    {initial(it.name || it.address)}
                  </span>
                  <span className="sug-main">
                    <span className="sug-name">{it.name || it.address}</span>
                    <small>{it.kind === "group" ? t("Grup · {n} kişi", { n: it.members.length }) : it.name ? it.address : ""}</small>
                  </span>
                  {it.kind === "recent" && (
                    <button
                      type="button"
                      className="sug-hide"
                      title={t("Bu öneriyi kaldır")}
                      aria-label={t("Bu öneriyi kaldır")}
                      onMouseDown={(e) => (e.preventDefault(), e.stopPropagation(), void hideSuggestion(accId, "addr", it.address))}
                    >
                      ×
                    </button>
                  )}
                </li>
              ))}
            </ul>
          )}
        </div>
      </div>
    </div>
  );
}
