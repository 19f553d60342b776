// The weather box: the condition's icon, the temperature, the place and the description, the
// day's low and high, humidity and wind; "Şehri değiştir" opens the city field.

import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { errorText } from "../../core/api";
import { t } from "../../core/i18n";
import { useSettings } from "../../core/settings";
import { toast } from "../../core/ui";
import { placeOf, saveWidgets, useWidgets, weatherQuery, weatherQueryString, type City, type Widgets } from "../../core/widgets";
import { BoxFrame, BoxState } from "./BoxFrame";
import { CityPicker } from "./CityPicker";
import { temperatureText, weatherIcon, windText } from "./model";
import type { BoxProps } from "./SideBar";

/** The weather answer of the account's chosen place. */
export function useWeather(accountId: string, w: Widgets | null, enabled = true) {
  const { weatherCity } = useSettings();
  return useQuery({ ...weatherQuery(accountId, w ? weatherQueryString(w, weatherCity) : ""), enabled: enabled && !!w });
}

export function WeatherBox({ accountId, onHide }: BoxProps) {
  const qc = useQueryClient();
  const w = useWidgets(accountId);
  const q = useWeather(accountId, w);
  const [picking, setPicking] = useState(false);
  const d = q.data;
  const choose = (c: City) => {
    if (!w) return;
    setPicking(false);
    saveWidgets(qc, accountId, { ...w, weather: placeOf(c, w) }).catch((e) => toast.error(errorText(e)));
  };
  return (
    <BoxFrame
      boxKey="hava_durumu"
      icon="⛅"
      title={t("Hava durumu")}
      onHide={onHide}
      extras={
        <button type="button" className="link-button" aria-expanded={picking} onClick={() => setPicking(!picking)}>
          {t("Şehri değiştir")}
        </button>
      }
    >
      {picking && <CityPicker accountId={accountId} current={w?.weather?.city ?? d?.city ?? null} onChoose={choose} onCancel={() => setPicking(false)} autoFocus />}
      <BoxState q={q} />
      {d && (
        <div className="weather" data-code={d.code}>
          <div className="weather-main">
            <span className="weather-icon" aria-hidden="true">
              {weatherIcon(d.code, d.night)}
            </span>
            <span className="weather-temp">{temperatureText(d.temp)}</span>
            <div className="weather-place">
              <strong className="weather-city">{d.city}</strong>
              {d.description && <span className="muted">{d.description}</span>}
            </div>
          </div>
          <div className="weather-more muted">
            <span title={t("En düşük / en yüksek")}>
              {temperatureText(d.min)} / {temperatureText(d.max)}
            </span>
            <span title={t("Nem")}>{typeof d.humidity === "number" ? `%${Math.round(d.humidity)}` : "–"}</span>
            <span title={t("Rüzgâr")}>{windText(d)}</span>
          </div>
        </div>
      )}
    </BoxFrame>
  );
}
