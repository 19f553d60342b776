// The arrow next to "Gönder": send later at one of the menu's times or at a
// picked date and time.

import { useEffect, useRef, useState, type RefObject } from "react";
import { serverNow } from "../core/clock";
import { getDatePrefs } from "../core/datetime";
import { t } from "../core/i18n";
import { FormDialog, usePopover } from "../core/ui";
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
  const toggle = useRef<HTMLButtonElement>(null);

  const zone = getDatePrefs().timeZone;
  const picked = picking === null ? NaN : pickerInstant(picking, zone);
  const pickedOk = schedulable(picked, serverNow());
  const choose = (at: number) => {
    setPresets(null);
    setPicking(null);
    onSchedule(at);
  };

  return (
    <div className="schedule-menu">
      <button
        ref={toggle}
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
        <PresetList
          presets={presets}
          toggle={toggle}
          onClose={() => setPresets(null)}
          onChoose={choose}
          onPick={() => {
            setPresets(null);
            setPicking(pickerStart(serverNow(), zone));
          }}
        />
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

function PresetList(p: {
  presets: SchedulePreset[];
  toggle: RefObject<HTMLButtonElement | null>;
  onClose: () => void;
  onChoose: (at: number) => void;
  onPick: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const done = usePopover(ref, p.onClose, { toggle: p.toggle });
  useEffect(() => ref.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus(), []);
  return (
    <div ref={ref} role="menu" className="menu schedule-list" aria-label={t("Zamanlı gönder")}>
      {p.presets.map((x) => (
        <button
          key={x.label}
          type="button"
          role="menuitem"
          onClick={() => {
            done(true);
            p.onChoose(x.at);
          }}
        >
          <span>{t(x.label)}</span>
          <span className="hint">{x.hint}</span>
        </button>
      ))}
      <button type="button" role="menuitem" onClick={p.onPick}>
        {t("Tarih ve saat seç…")}
      </button>
    </div>
  );
}
