import { t } from "../core/i18n";
import { ScreenPlace } from "../core/ScreenPlace";

/** Scheduled mail, follow-ups and snoozed messages. */
export function ScheduledScreen() {
  return <ScreenPlace name="scheduled" title={t("Zamanlanmış")} />;
}
