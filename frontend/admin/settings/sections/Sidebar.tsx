// Sidebar: which boxes the side bar shows, the top-bar extras, the weather's place and units,
// the currencies and the news source (the widget preferences follow the account).

import { useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText } from "../../../core/api";
import { t, useLanguage } from "../../../core/i18n";
import { updateSettings, useSettings } from "../../../core/settings";
import { Spinner } from "../../../core/ui";
import { BOXES, chosenSource, newsQuery, placeOf, ratesQuery, saveWidgets, useWidgets, withBox, type City, type Widgets } from "../../../core/widgets";
import { CityPicker } from "../../../mail";
import { act, Card, Choice, Row, Select, Switch } from "../controls";
import type { SectionProps } from "../sections";

const MAX_CODES = 8;
const HOUR = 3600 * 1000;
const NEWS_COUNTS = [3, 5, 10];

function QueryNote({ q }: { q: { isPending: boolean; isError: boolean; error: unknown } }) {
  if (q.isError) return <p className="settings-row-hint">{errorText(q.error)}</p>;
  if (q.isPending) return <p className="settings-row-hint">{t("Yükleniyor…")}</p>;
  return null;
}

function RatesCard({ accountId, w, save }: { accountId: string; w: Widgets; save: (n: Widgets) => Promise<boolean> }) {
  const q = useQuery({ ...ratesQuery(accountId, null), staleTime: HOUR });
  const available = q.data && Array.isArray(q.data.available) ? q.data.available : [];
  const chosen = w.fx ?? (q.data && Array.isArray(q.data.rates) ? q.data.rates.map((r) => r.code) : []);
  const toggle = (code: string, on: boolean) => void save({ ...w, fx: on ? [...chosen.filter((c) => c !== code), code] : chosen.filter((c) => c !== code) });
  return (
    <Card title={t("Döviz")}>
      <QueryNote q={q} />
      {available.length > 0 && (
        <fieldset className="settings-checks">
          <legend className="sr-only">{t("Gösterilecek kurlar")}</legend>
          {available.map((a) => {
            const on = chosen.includes(a.code);
            return (
              <label key={a.code}>
                <input type="checkbox" checked={on} disabled={!on && chosen.length >= MAX_CODES} onChange={(e) => toggle(a.code, e.target.checked)} />
                {a.code} <span className="muted">{a.name}</span>
              </label>
            );
          })}
        </fieldset>
      )}
      {available.length > 0 && (
        <button type="button" disabled={w.fx === null} onClick={() => void save({ ...w, fx: null })}>
          {t("Varsayılana dön")}
        </button>
      )}
    </Card>
  );
}

function NewsCard({ accountId, w, save }: { accountId: string; w: Widgets; save: (n: Widgets) => Promise<boolean> }) {
  const q = useQuery({ ...newsQuery(accountId, "?count=1"), staleTime: HOUR });
  const sources = q.data && Array.isArray(q.data.sources) ? q.data.sources : [];
  return (
    <Card title={t("Haberler")}>
      <QueryNote q={q} />
      {sources.length > 0 && (
        <Row label={t("Kaynak")}>
          <Select
            label={t("Kaynak")}
            value={chosenSource(w.news, sources, q.data?.source)}
            options={sources.map((s) => ({ value: s.id, label: s.name }))}
            onChange={(v) => void save({ ...w, news: v })}
          />
        </Row>
      )}
      <Row label={t("Gösterilecek haber")}>
        <Choice
          label={t("Gösterilecek haber")}
          value={w.newsCount ?? 5}
          options={NEWS_COUNTS.map((n) => ({ value: n, label: String(n) }))}
          onChange={(v) => void save({ ...w, newsCount: v })}
        />
      </Row>
    </Card>
  );
}

export default function Sidebar({ accountId }: SectionProps) {
  useLanguage();
  const qc = useQueryClient();
  const s = useSettings();
  const w = useWidgets(accountId);
  if (!w) return <Spinner />;

  const save = (next: Widgets, okText?: string) => act(() => saveWidgets(qc, accountId, next), okText);
  const loc = w.weather ? `${w.weather.city}${w.weather.country ? ` (${w.weather.country})` : ""}` : "";
  const pick = (c: City) =>
    void save({ ...w, weather: placeOf(c, w) }, t("Konum: {city}", { city: c.name }));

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
          <CityPicker accountId={accountId} current={w.weather?.city ?? null} onChoose={pick} />
        </Row>
        <Row label={t("Birim")} hint={w.weather ? undefined : t("Önce bir konum seçin")}>
          {w.weather ? (
            <Choice
              label={t("Birim")}
              value={w.weather.units === "imperial" ? "imperial" : "metric"}
              options={[
                { value: "metric", label: "°C" },
                { value: "imperial", label: "°F" },
              ]}
              onChange={(v) => void save({ ...w, weather: { ...w.weather!, units: v } })}
            />
          ) : null}
        </Row>
      </Card>
      <RatesCard accountId={accountId} w={w} save={save} />
      <NewsCard accountId={accountId} w={w} save={save} />
      <Card title={t("Notlar")}>
        <p className="settings-row-hint">{t("Kenar çubuğundaki notlarınız hesabınızda saklanır: en çok 200 not; bir yıl dokunulmayan not silinir.")}</p>
      </Card>
    </>
  );
}
