// Keyboard shortcuts: the list of the program's keys.

import { t, useLanguage } from "../../../core/i18n";
import { Lead } from "../controls";

export const SHORTCUTS: [string, string[]][] = [
  ["Yeni posta", ["Ctrl", "N"]],
  ["Ara", ["Ctrl", "K"]],
  ["Yanıtla", ["Ctrl", "R"]],
  ["Tümünü yanıtla", ["Ctrl", "Shift", "R"]],
  ["İlet", ["Ctrl", "F"]],
  ["Gönder", ["Ctrl", "Enter"]],
  ["Arşivle", ["E"]],
  ["Sil", ["Del"]],
  ["Okundu / okunmadı", ["Ctrl", "Q"]],
  ["Yıldızla / yıldızı kaldır", ["S"]],
  ["Konuşmayı aç / kapat", ["→", "←"]],
  ["Posta menüsü", ["Shift", "F10"]],
  ["Tümünü seç", ["Ctrl", "A"]],
  ["Sonraki / önceki", ["↓", "↑"]],
  ["Çoklu seçim", ["Ctrl / Shift", "+", "tık"]],
  ["Aralık seç", ["Shift", "↓", "↑"]],
  ["Gelen kutusu", ["Ctrl", "1"]],
  ["Karantina", ["Ctrl", "2"]],
  ["Ayarlar", ["Ctrl", ","]],
  ["Pencereyi kapat", ["Esc"]],
];

export default function Keys() {
  useLanguage();
  return (
    <>
      <Lead>{t("Outlook ve Gmail kullananlara tanıdık gelecek kısayollar.")}</Lead>
      <dl className="settings-keys">
        {SHORTCUTS.map(([action, keys]) => (
          <div key={action}>
            <dt>{t(action)}</dt>
            <dd>
              {keys.map((k, i) => (k === "+" ? <span key={i}> + </span> : <kbd key={i}>{k === "tık" ? t(k) : k}</kbd>))}
            </dd>
          </div>
        ))}
      </dl>
    </>
  );
}
