// Stand-in for a section whose screen is being built; replaced section by section.
import { t } from "../../../core/i18n";

export default function Pending() {
  return <p className="settings-lead">{t("Bu özellik henüz hazır değil")}</p>;
}
