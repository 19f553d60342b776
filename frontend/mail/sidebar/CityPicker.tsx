// The city field of the weather: searched 350 ms after typing stops once it holds two
// characters; Up and Down move through the places found, Enter or a click chooses one.

import { useQuery } from "@tanstack/react-query";
import { useEffect, useId, useState } from "react";
import { errorText } from "../../core/api";
import { t } from "../../core/i18n";
import { citySearchQuery, type City } from "../../core/widgets";

const SEARCH_DELAY_MS = 350;

export const cityLine = (c: City) => [c.name, c.state, c.countryName || c.country].filter((x) => x && x !== c.name).join(", ");

interface Props {
  accountId: string;
  /** The city chosen now, for the placeholder. */
  current: string | null;
  onChoose: (c: City) => void;
  onCancel?: () => void;
  autoFocus?: boolean;
}

export function CityPicker({ accountId, current, onChoose, onCancel, autoFocus }: Props) {
  const [text, setText] = useState("");
  const [q, setQ] = useState("");
  const [active, setActive] = useState(0);
  const listId = useId();
  useEffect(() => {
    const h = setTimeout(() => setQ(text.trim()), SEARCH_DELAY_MS);
    return () => clearTimeout(h);
  }, [text]);
  const searching = q.length >= 2;
  const found = useQuery({ ...citySearchQuery(accountId, q), enabled: searching });
  const cities = searching && Array.isArray(found.data) ? found.data : [];
  useEffect(() => setActive(0), [found.data]);

  const choose = (c: City | undefined) => {
    if (!c) return;
    setText("");
    setQ("");
    onChoose(c);
  };
  const open = searching && text.trim().length >= 2;
  return (
    <div className="city-picker">
      <input
        type="text"
        role="combobox"
        maxLength={60}
        value={text}
        autoFocus={autoFocus}
        aria-label={t("Şehir ara")}
        aria-expanded={open}
        aria-controls={listId}
        aria-autocomplete="list"
        aria-activedescendant={open && cities[active] ? `${listId}-${active}` : undefined}
        placeholder={current ? t("{city} — değiştirmek için yazın", { city: current }) : t("Şehir arayın (ör. İzmir)")}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" && cities.length) {
            e.preventDefault();
            setActive((i) => (i + 1) % cities.length);
          } else if (e.key === "ArrowUp" && cities.length) {
            e.preventDefault();
            setActive((i) => (i - 1 + cities.length) % cities.length);
          } else if (e.key === "Enter") {
            e.preventDefault();
            choose(cities[active]);
          } else if (e.key === "Escape" && onCancel) {
            e.stopPropagation();
            onCancel();
          }
        }}
      />
      {open && (
        <ul className="city-list" id={listId} role="listbox" aria-label={t("Şehirler")}>
          {found.isPending ? (
            <li className="muted" role="presentation">{t("Aranıyor…")}</li>
          ) : found.isError ? (
            <li className="side-box-error" role="presentation">{errorText(found.error)}</li>
          ) : cities.length === 0 ? (
            <li className="muted" role="presentation">{t("Şehir bulunamadı")}</li>
          ) : (
            cities.map((c, i) => (
              <li
                key={`${c.name}|${c.lat}|${c.lon}`}
                id={`${listId}-${i}`}
                role="option"
                aria-selected={i === active}
                className={i === active ? "active" : ""}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => choose(c)}
              >
                {cityLine(c) ? (
                  <>
                    <strong>{c.name}</strong> <span className="muted">{cityLine(c)}</span>
                  </>
                ) : (
                  <strong>{c.name}</strong>
                )}
              </li>
            ))
          )}
        </ul>
      )}
    </div>
  );
}
