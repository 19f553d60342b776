// The arrow next to "Gönder": send later at one of the menu's times or at a
// picked date and time.

import { useEffect, useRef, useState } from "react";
import { serverNow } from "../core/clock";
import { getDatePrefs } from "../core/datetime";
import { t } from "../core/i18n";
import { FormDialog } from "../core/ui";
import { pickerInstant, pickerStart, schedulable, schedulePresets, type SchedulePreset } from "./schedule";
import "./schedule.css";

interface Props {
  disabled?: boolean;
  /** Called with the chosen instant (epoch ms). */
  onSchedule: (at: number) => void;
}

export function ScheduleMenu({ disabled, onSchedule }: Props) {
  const [presets, setPresets] = useState<SchedulePreset[] | null>(null);
  const [picking, setPicking] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!presets) return;
    const away = (e: MouseEvent) => !box.current?.contains(e.target as Node) && setPresets(null);
    addEventListener("mousedown", away);
    return () => removeEventListener("mousedown", away);
  }, [presets]);

  const zone = getDatePrefs().timeZone;
  const picked = picking === null ? NaN : pickerInstant(picking, zone);
  const pickedOk = schedulable(picked, serverNow());
  const choose = (at: number) => {
    setPresets(null);
    setPicking(null);
    onSchedule(at);
  };

  return (
    <div className="schedule-menu" ref={box}>
      <button
        type="button"
        className="schedule-toggle"
        title={t("Zamanlı gönder")}
        aria-label={t("Zamanlı gönder")}
        aria-haspopup="menu"
        aria-expanded={!!presets}
        disabled={disabled}
        onClick={() => setPresets(presets ? null : schedulePresets(serverNow(), zone))}
      >
        ▾
      </button>
      {presets && (
        <div role="menu" className="menu schedule-list" onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), setPresets(null))}>
          {presets.map((p) => (
            <button key={p.label} type="button" role="menuitem" onClick={() => choose(p.at)}>
              <span>{t(p.label)}</span>
              <span className="hint">{p.hint}</span>
            </button>
          ))}
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setPresets(null);
              setPicking(pickerStart(serverNow(), zone));
            }}
          >
            {t("Tarih ve saat seç…")}
          </button>
        </div>
      )}
      {picking !== null && (
        <FormDialog title={t("Ne zaman gönderilsin?")} submitLabel={t("Zamanla")} canSubmit={pickedOk} onSubmit={() => choose(picked)} onClose={() => setPicking(null)}>
          <input type="datetime-local" aria-label={t("Ne zaman gönderilsin?")} value={picking} onChange={(e) => setPicking(e.target.value)} autoFocus />
          {!pickedOk && <div className="dialog-text">{t("Gelecekteki bir zaman seçin (en çok 1 yıl).")}</div>}
        </FormDialog>
      )}
    </div>
  );
}
