// The compose panel's foot: send (now or later), the follow-up reminder, priority, read
// receipt and delivery notice, saving the draft and deleting the message.

import { formatTime } from "../core/datetime";
import { t } from "../core/i18n";
import { FOLLOW_UP_DAYS } from "./model";
import { ScheduleMenu } from "./ScheduleMenu";

export type Priority = "" | "high" | "low";

export interface FootProps {
  onSend: () => void;
  onSchedule: (at: number) => void;
  followUp: number;
  setFollowUp: (days: number) => void;
  priority: Priority;
  setPriority: (p: Priority) => void;
  readReceipt: boolean;
  setReadReceipt: (on: boolean) => void;
  dsn: boolean;
  setDsn: (on: boolean) => void;
  savedAt: Date | null;
  onSave: () => void;
  onDelete: () => void;
}

export function ComposeFoot(p: FootProps) {
  return (
    <footer className="compose-foot">
      <span className="send-group">
        <button type="button" className="primary" onClick={p.onSend}>
          {t("Gönder")}
        </button>
        <ScheduleMenu onSchedule={p.onSchedule} />
      </span>
      <select aria-label={t("Hatırlat")} title={t("Hatırlat")} value={p.followUp} onChange={(e) => p.setFollowUp(Number(e.target.value))}>
        <option value={0}>{t("Hatırlatma yok")}</option>
        {FOLLOW_UP_DAYS.map((n) => (
          <option key={n} value={n}>
            {t("Yanıt gelmezse {n} gün sonra hatırlat", { n })}
          </option>
        ))}
      </select>
      <select aria-label={t("Öncelik")} value={p.priority} onChange={(e) => p.setPriority(e.target.value as Priority)}>
        <option value="">{t("Normal öncelik")}</option>
        <option value="high">{t("Yüksek öncelik")}</option>
        <option value="low">{t("Düşük öncelik")}</option>
      </select>
      <label className="check">
        <input type="checkbox" checked={p.readReceipt} onChange={(e) => p.setReadReceipt(e.target.checked)} /> {t("Okundu bilgisi")}
      </label>
      <label className="check">
        <input type="checkbox" checked={p.dsn} onChange={(e) => p.setDsn(e.target.checked)} /> {t("Teslim bildirimi")}
      </label>
      <span className="spacer" />
      <button
        type="button"
        title={p.savedAt ? t("Taslak kaydedildi ({time}) — yeniden kaydetmek için tıklayın", { time: formatTime(p.savedAt) }) : t("Taslağı kaydet")}
        onClick={p.onSave}
      >
        {t("Taslağı kaydet")}
      </button>
      <button type="button" className="danger" onClick={p.onDelete}>
        {t("Sil")}
      </button>
    </footer>
  );
}
