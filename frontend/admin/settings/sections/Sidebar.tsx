// Sidebar: which boxes the side bar shows, the top-bar extras and the
// weather's units (the widget preferences follow the account).

import { useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText, request } from "../../../core/api";
import { t, useLanguage } from "../../../core/i18n";
import { userPrefsPath, userPrefsQuery, type UserPrefs } from "../../../core/prefsSync";
import { qk } from "../../../core/query";
import { updateSettings, useSettings } from "../../../core/settings";
import { Spinner, toast } from "../../../core/ui";
import { Card, Choice, Row, Switch } from "../controls";
import type { SectionProps } from "../sections";
import { BOXES, widgetsOf, withBox, type Widgets } from "../widgetsModel";

export default function Sidebar({ accountId }: SectionProps) {
  useLanguage();
  const qc = useQueryClient();
  const s = useSettings();
  const q = useQuery(userPrefsQuery(accountId));
  if (!q.data) return <Spinner />;
  const w = widgetsOf(q.data.widgets);

  const save = async (next: Widgets) => {
    const key = qk.userPrefs(accountId);
    const before = qc.getQueryData<UserPrefs>(key);
    qc.setQueryData<UserPrefs>(key, (old) => ({ ...(old ?? {}), widgets: next }));
    try {
      const full = await request<UserPrefs>("PUT", userPrefsPath(accountId), { widgets: next });
      qc.setQueryData(key, full);
      return true;
    } catch (e) {
      qc.setQueryData(key, before);
      toast.error(errorText(e));
      return false;
    }
  };
  const loc = w.weather ? `${w.weather.city}${w.weather.country ? ` (${w.weather.country})` : ""}` : "";

  return (
    <>
      <Card title={t("Kutular")}>
        {BOXES.map(([key, title]) => (
          <Row key={key} label={t(title)}>
            <Switch label={t("{box} kutusunu göster", { box: t(title) })} checked={!w.hidden.includes(key)} onChange={(v) => void save(withBox(w, key, v))} />
          </Row>
        ))}
        <Row label={t("Kenar çubuğu kapalıyken üst çubukta göster")}>
          <Switch label={t("Kenar çubuğu kapalıyken üst çubukta göster")} checked={s.topbarWidgets} onChange={(v) => updateSettings({ topbarWidgets: v })} />
        </Row>
        <Row label={t("Üst çubukta saat ve tarih")}>
          <Switch label={t("Üst çubukta saat ve tarih")} checked={s.topbarClock} onChange={(v) => updateSettings({ topbarClock: v })} />
        </Row>
        <Row label={t("Kenar çubuğunu aç")}>
          <button type="button" disabled={s.sidebarOpen === true} onClick={() => updateSettings({ sidebarOpen: true })}>
            {t("Şimdi aç")}
          </button>
        </Row>
      </Card>
      <Card title={t("Hava durumu")}>
        <Row label={t("Konum")} hint={loc ? t("Seçili: {loc}", { loc }) : t("Seçilmedi; varsayılan şehir gösteriliyor")}>
          {null}
        </Row>
        <Row label={t("Birim")} hint={w.weather ? undefined : t("Önce bir konum seçin")}>
          {w.weather ? (
            <Choice
              label={t("Birim")}
              value={w.weather.units === "imperial" ? "imperial" : "metric"}
              options={[{ value: "metric", label: "°C" }, { value: "imperial", label: "°F" }]}
              onChange={(v) => void save({ ...w, weather: { ...w.weather!, units: v } })}
            />
          ) : null}
        </Row>
      </Card>
      <Card title={t("Notlar")}>
        <p className="settings-row-hint">{t("Kenar çubuğundaki notlarınız hesabınızda saklanır: en çok 200 not; bir yıl dokunulmayan not silinir.")}</p>
      </Card>
    </>
  );
}
