// General: the look of this computer and the mail behaviour (local settings;
// the synchronised ones reach the account through the preferences sync).

import { useRef } from "react";
import { ACCENTS, BACKGROUNDS, COMPOSE_FONTS, COMPOSE_SIZES, THEMES, UI_FONTS } from "../../../core/appearance";
import { t, useLanguage } from "../../../core/i18n";
import { LanguagePicker } from "../../../core/LanguagePicker";
import { updateSettings, useSettings, type Settings } from "../../../core/settings";
import { toast } from "../../../core/ui";
import { Card, Choice, Lead, Row, Select, Switch } from "../controls";
import { pictureToBackground } from "../background";

const OS_NAME = "Linux";

export default function General() {
  useLanguage();
  const s = useSettings();
  const set = (patch: Partial<Settings>) => updateSettings(patch);
  const lite = s.uiMode === "lite";
  const fileRef = useRef<HTMLInputElement>(null);
  const designDefault = s.designDefault === "glass" ? t("Cam") : t("Klasik");

  const pickPicture = async (file: File | undefined) => {
    if (!file) return;
    const r = await pictureToBackground(file);
    if ("error" in r) toast.error(t(r.error));
    else set({ customBg: r.dataUrl, background: "ozel" });
  };

  return (
    <>
      <Lead>{t("Görünüm bu bilgisayara özeldir; posta davranışı hesabınıza bağlıdır (web ve masaüstünde aynı).")}</Lead>
      <Card title={t("Görünüm")}>
        <Row label={t("Arayüz")} hint={lite ? t("Sade görünüm: az seçenek, büyük düğmeler") : t("Tüm özellikler ve paneller")}>
          <Choice label={t("Arayüz")} value={s.uiMode} onChange={(v) => set({ uiMode: v })} options={[{ value: "pro", label: "Pro" }, { value: "lite", label: "Lite" }]} />
        </Row>
        <Row label="Dil / Language">
          <LanguagePicker compact />
        </Row>
        <Row label={t("Tema")} hint={t("Sistem: {os}'un açık/koyu ayarını izler", { os: OS_NAME })}>
          <Choice label={t("Tema")} value={s.theme} onChange={(v) => set({ theme: v })} options={THEMES.map((x) => ({ value: x.value, label: t(x.label, { ctx: "tema" }) }))} />
        </Row>
        <Row label={t("Tasarım")}>
          <Choice
            label={t("Tasarım")}
            value={s.design}
            onChange={(v) => set({ design: v })}
            options={[
              { value: "auto", label: t("Varsayılan ({d})", { d: designDefault }) },
              { value: "classic", label: t("Klasik") },
              { value: "glass", label: t("Cam") },
            ]}
          />
        </Row>
        {!lite && (
          <Row label={t("Liste yoğunluğu")}>
            <Choice label={t("Liste yoğunluğu")} value={s.density} onChange={(v) => set({ density: v })} options={[{ value: "comfortable", label: t("Rahat") }, { value: "compact", label: t("Kompakt") }]} />
          </Row>
        )}
        {!lite && (
          <Row label={t("Okuma bölmesi")}>
            <Choice label={t("Okuma bölmesi")} value={s.readingPane} onChange={(v) => set({ readingPane: v })} options={[{ value: "right", label: t("Sağda") }, { value: "bottom", label: t("Altta") }]} />
          </Row>
        )}
        <Row label={t("Metin boyutu")}>
          <Choice
            label={t("Metin boyutu")}
            value={s.textSize}
            onChange={(v) => set({ textSize: v })}
            options={[{ value: "small", label: t("Küçük") }, { value: "normal", label: t("Normal") }, { value: "large", label: t("Büyük") }]}
          />
        </Row>
        {!lite && (
          <Row label={t("Gelen kutusu kategorileri")}>
            <Switch label={t("Gelen kutusu kategorileri")} checked={s.categories} onChange={(v) => set({ categories: v })} />
          </Row>
        )}
        <Row label={t("Konuşma görünümü")}>
          <Switch label={t("Konuşma görünümü")} checked={s.threads} onChange={(v) => set({ threads: v })} />
        </Row>
      </Card>

      <Card title={t("Posta davranışı")}>
        <Row label={t("Gönderimi iptal etme süresi")}>
          <Select
            label={t("Gönderimi iptal etme süresi")}
            value={s.undoSeconds}
            onChange={(v) => set({ undoSeconds: v })}
            options={[{ value: 0, label: t("Kapalı") }, ...([5, 10, 20] as const).map((n) => ({ value: n, label: t("{n} saniye", { n }) }))]}
          />
        </Row>
        <Row label={t("Yazma penceresini ayrı pencerede aç")}>
          <Switch label={t("Yazma penceresini ayrı pencerede aç")} checked={s.composeInWindow} onChange={(v) => set({ composeInWindow: v })} />
        </Row>
        <Row label={t("Konu önerisi")}>
          <Switch label={t("Konu önerisi")} checked={s.subjectSuggest} onChange={(v) => set({ subjectSuggest: v })} />
        </Row>
        <Row label={t("Uzak resimleri her zaman göster")}>
          <Switch label={t("Uzak resimleri her zaman göster")} checked={s.remoteImages} onChange={(v) => set({ remoteImages: v })} />
        </Row>
        <Row label={t("Silince / arşivleyince")}>
          <Select
            label={t("Silince / arşivleyince")}
            value={s.afterDelete}
            onChange={(v) => set({ afterDelete: v })}
            options={[{ value: "next", label: t("Sonraki postaya geç") }, { value: "prev", label: t("Önceki postaya geç") }, { value: "list", label: t("Listeye dön") }]}
          />
        </Row>
        <Row label={t("Yanıt gelmezse hatırlat")}>
          <Select
            label={t("Yanıt gelmezse hatırlat")}
            value={s.followUpDefault}
            onChange={(v) => set({ followUpDefault: v })}
            options={[{ value: 0, label: t("Kapalı") }, ...[1, 3, 7].map((n) => ({ value: n, label: t("{n} gün", { n }) }))]}
          />
        </Row>
        {s.trustedImageSenders.length > 0 && (
          <Row label={t("Resimleri hep gösterilen gönderenler")} hint={t("{n} gönderen", { n: s.trustedImageSenders.length })}>
            <button type="button" onClick={() => set({ trustedImageSenders: [] })}>
              {t("Listeyi temizle")}
            </button>
          </Row>
        )}
        <Row label={t("Okundu bilgisini varsayılan iste")}>
          <Switch label={t("Okundu bilgisini varsayılan iste")} checked={s.readReceiptDefault} onChange={(v) => set({ readReceiptDefault: v })} />
        </Row>
        <Row label={t("Teslim bildirimini varsayılan iste")}>
          <Switch label={t("Teslim bildirimini varsayılan iste")} checked={s.dsnDefault} onChange={(v) => set({ dsnDefault: v })} />
        </Row>
      </Card>

      <Card title={t("Kişiselleştirme")}>
        <Row label={t("Vurgu rengi")}>
          <div className="settings-swatches" role="radiogroup" aria-label={t("Vurgu rengi")}>
            {Object.entries(ACCENTS).map(([key, a]) => (
              <button
                key={key}
                type="button"
                role="radio"
                aria-checked={s.accent === key}
                aria-label={t(a.label)}
                title={t(a.label)}
                className={`settings-swatch${s.accent === key ? " on" : ""}`}
                style={{ background: a.light?.[0] ?? "#1a73e8" }}
                onClick={() => set({ accent: key })}
              />
            ))}
          </div>
        </Row>
        <Row label={t("Arayüz yazı tipi")}>
          <Select label={t("Arayüz yazı tipi")} value={s.uiFont} onChange={(v) => set({ uiFont: v })} options={Object.entries(UI_FONTS).map(([k, f]) => ({ value: k, label: t(f.label) }))} />
        </Row>
        <Row label={t("Yeni posta yazı tipi")}>
          <span className="settings-inline">
            <Select label={t("Yeni posta yazı tipi")} value={s.composeFont} onChange={(v) => set({ composeFont: v })} options={Object.entries(COMPOSE_FONTS).map(([k, f]) => ({ value: k, label: f.label }))} />
            <Select label={t("Yazı boyutu")} value={s.composeSize} onChange={(v) => set({ composeSize: v })} options={COMPOSE_SIZES.map((n) => ({ value: n, label: `${n} px` }))} />
          </span>
        </Row>
        <Row label={t("Arka plan")}>
          <div className="settings-swatches" role="radiogroup" aria-label={t("Arka plan")}>
            {Object.entries(BACKGROUNDS).map(([key, b]) => (
              <button
                key={key || "none"}
                type="button"
                role="radio"
                aria-checked={s.background === key}
                aria-label={t(b.label)}
                title={t(b.label)}
                className={`settings-swatch wide${s.background === key ? " on" : ""}`}
                style={{ background: b.stops ? `linear-gradient(160deg, ${b.stops})` : undefined }}
              onClick={() => set({ background: key })}
              >
                {key ? "" : t("Yok")}
              </button>
            ))}
            <button
              type="button"
              role="radio"
              aria-checked={s.background === "ozel"}
              className={`settings-swatch wide${s.background === "ozel" ? " on" : ""}`}
              style={s.customBg ? { background: `url("${s.customBg}") center / cover` } : undefined}
              onClick={() => (s.customBg ? set({ background: "ozel" }) : fileRef.current?.click())}
            >
              {s.customBg ? "" : t("Kendi resminiz")}
            </button>
          </div>
          {s.customBg && (
            <button type="button" className="link" onClick={() => fileRef.current?.click()}>
              {t("Resmi değiştir")}
            </button>
          )}
          <input
            ref={fileRef}
            type="file"
            hidden
            accept="image/png,image/jpeg,image/webp"
            onChange={(e) => {
              void pickPicture(e.target.files?.[0]);
              e.target.value = "";
            }}
          />
        </Row>
      </Card>
    </>
  );
}
