import { t } from "../core/i18n";
import { ScreenPlace } from "../core/ScreenPlace";

export function CalendarScreen() {
  return <ScreenPlace name="calendar" title={t("Takvim")} />;
}
