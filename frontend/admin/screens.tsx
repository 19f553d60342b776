import { t } from "../core/i18n";
import { ScreenPlace } from "../core/ScreenPlace";

export function QuarantineScreen({ dir }: { dir?: string }) {
  return <ScreenPlace name="quarantine" title={t("Karantina")}>{dir ? <span data-dir={dir} /> : null}</ScreenPlace>;
}
