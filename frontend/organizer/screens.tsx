import { t } from "../core/i18n";
import { ScreenPlace } from "../core/ScreenPlace";

export function ContactsScreen() {
  return <ScreenPlace name="contacts" title={t("Kişiler")} />;
}

export function TasksScreen() {
  return <ScreenPlace name="tasks" title={t("Görevler")} />;
}
