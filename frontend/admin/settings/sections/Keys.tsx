// Keyboard shortcuts: the program's shortcut table (the one the "?" sheet
// shows too) and the switch for the single-key ones.

import { t, useLanguage } from "../../../core/i18n";
import { updateSettings, useSettings } from "../../../core/settings";
import { shortcutsInForce } from "../../../core/shortcuts";
import { KeyCaps } from "../../../mail";
import { Card, Lead, Row, Switch } from "../controls";

export default function Keys() {
  useLanguage();
  const s = useSettings();
  return (
    <>
      <Lead>{t("Outlook ve Gmail kullananlara tanıdık gelecek kısayollar.")}</Lead>
      <dl className="settings-keys">
        {shortcutsInForce(s.singleKeys).map((x, i) => (
          <div key={i}>
            <dt>{t(x.action)}</dt>
            <dd>
              <KeyCaps keys={x.keys} />
            </dd>
          </div>
        ))}
      </dl>
      <Card title={t("Tek tuşlu kısayollar")}>
        <Row label={t("Tek tuşlu kısayollar (R, A, F, C, #, /)")}>
          <Switch label={t("Tek tuşlu kısayollar (R, A, F, C, #, /)")} checked={s.singleKeys} onChange={(v) => updateSettings({ singleKeys: v })} />
        </Row>
      </Card>
    </>
  );
}
