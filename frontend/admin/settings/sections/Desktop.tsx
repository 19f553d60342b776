// The desktop section: starting with the session, the default mail program
// (asked again whenever the window regains focus) and closing to the tray.

import { useEffect, useState } from "react";
import { errorText } from "../../../core/api";
import { t, useLanguage } from "../../../core/i18n";
import { autostart, defaultMailStatus, isPackaged, openMailDefaults, openStartupSettings } from "../../../core/integration";
import { updateSettings, useSettings } from "../../../core/settings";
import { toast } from "../../../core/ui";
import { Card, Lead, Row, Switch } from "../controls";

export default function Desktop() {
  useLanguage();
  const s = useSettings();
  const [packaged, setPackaged] = useState<boolean | null>(null);
  const [auto, setAuto] = useState(false);
  const [isDefault, setIsDefault] = useState<boolean | null>(null);

  useEffect(() => {
    let live = true;
    void isPackaged().then(async (p) => {
      if (!live) return;
      setPackaged(p);
      if (!p) setAuto(await autostart().catch(() => false));
    });
    const ask = () => void defaultMailStatus().then((v) => live && setIsDefault(v));
    ask();
    window.addEventListener("focus", ask);
    return () => {
      live = false;
      window.removeEventListener("focus", ask);
    };
  }, []);

  const fail = (e: unknown) => toast.error(errorText(e));

  return (
    <>
      <Lead>{t("Masaüstüne özel ayarlar.")}</Lead>
      <Card title={t("Linux")}>
        <Row label={t("Oturum açılınca başlat")} hint={t("Program sistem tepsisinde, penceresi kapalı başlar.")}>
          {packaged ? (
            <button type="button" onClick={() => void openStartupSettings().catch(fail)}>
              {t("Başlangıç ayarlarını aç")}
            </button>
          ) : (
            <Switch
              label={t("Otomatik başlat")}
              checked={auto}
              disabled={packaged === null}
              onChange={(v) =>
                void autostart(v)
                  .then(setAuto)
                  .catch(fail)
              }
            />
          )}
        </Row>
        <Row label={t("Varsayılan posta programı")} hint={t("mailto: bağlantıları bu programda açılır.")}>
          {isDefault === true ? (
            <span className="settings-mark">{t("Varsayılan")}</span>
          ) : (
            <button type="button" onClick={() => void openMailDefaults().then(() => defaultMailStatus().then(setIsDefault)).catch(fail)}>
              {t("Varsayılan yap")}
            </button>
          )}
        </Row>
        <Row label={t("Kapatınca {where} çalışmaya devam et", { where: t("sistem tepsisinde") })}>
          <Switch label={t("Tepside çalış")} checked={s.closeToTray} onChange={(v) => updateSettings({ closeToTray: v })} />
        </Row>
      </Card>
    </>
  );
}
