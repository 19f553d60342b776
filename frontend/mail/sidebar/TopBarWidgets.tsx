// The top bar's compact weather and currency item, shown while the side bar is closed: the
// weather when its box is visible and the service gave a temperature, and the dollar, euro and
// gold when the rates box is visible. Nothing at all when both are empty.

import { useQuery } from "@tanstack/react-query";
import { t, useLanguage } from "../../core/i18n";
import { boxVisible, ratesQuery, useWidgets } from "../../core/widgets";
import { compactRateText, rateName, temperatureText, topValue, weatherIcon } from "./model";
import { useWeather } from "./WeatherBox";
import "./sidebar.css";

const TOP_CODES = ["USD", "EUR", "XAU"] as const;

export function TopBarWidgets({ accountId }: { accountId: string }) {
  useLanguage();
  const w = useWidgets(accountId);
  const showWeather = !!w && boxVisible(w, "hava_durumu");
  const showRates = !!w && boxVisible(w, "doviz");
  const weather = useWeather(accountId, w, showWeather).data;
  const rates = useQuery({ ...ratesQuery(accountId, TOP_CODES), enabled: showRates }).data;
  const hasWeather = showWeather && !!weather && typeof weather.temp === "number";
  const shownRates = showRates && rates && Array.isArray(rates.rates) ? rates.rates.filter((r) => topValue(r) !== null) : [];
  if (!hasWeather && shownRates.length === 0) return null;
  const tip = weather ? [weather.city, weather.description, `${temperatureText(weather.min)} / ${temperatureText(weather.max)}`].filter(Boolean).join(" · ") : "";
  return (
    <div className="topbar-widgets" role="group" aria-label={t("Hava durumu ve döviz")}>
      {hasWeather && weather && (
        <span className="topbar-weather" title={tip}>
          <span aria-hidden="true">{weatherIcon(weather.code, weather.night)}</span> {temperatureText(weather.temp)} {weather.city}
        </span>
      )}
      {shownRates.map((r) => (
        <span key={r.code} className="topbar-rate" data-code={r.code}>
          <span className="muted">{rateName(r.code)}</span> {compactRateText(topValue(r))}
        </span>
      ))}
    </div>
  );
}
