// The shortcut cheat sheet the "?" key opens over the main window: every
// shortcut in force, in the current language, and the switch for the
// single-key ones. A modal dialog; Escape or "Kapat" closes it.

import { useSyncExternalStore } from "react";
import { t, useLanguage } from "../core/i18n";
import { updateSettings, useSettings } from "../core/settings";
import { shortcutsInForce } from "../core/shortcuts";

let shown = false;
const subs = new Set<() => void>();
const setShown = (v: boolean) => {
  shown = v;
  for (const f of subs) f();
};

export const openShortcutSheet = () => setShown(true);

/** Key caps of one shortcut: alternatives separated by a slash. */
export function KeyCaps({ keys }: { keys: string[][] }) {
  return (
    <span className="shortcut-keys">
      {keys.map((combo, i) => (
        <span key={i}>
          {i > 0 && <span className="shortcut-or"> / </span>}
          {combo.map((k, j) => (
            <kbd key={j}>{k}</kbd>
          ))}
        </span>
      ))}
    </span>
  );
}

export function ShortcutSheetHost() {
  useLanguage();
  const open = useSyncExternalStore(
    (f) => (subs.add(f), () => void subs.delete(f)),
    () => shown,
  );
  const s = useSettings();
  if (!open) return null;
  const close = () => setShown(false);
  return (
    <div
      className="overlay"
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          close();
        }
      }}
      onMouseDown={(e) => e.target === e.currentTarget && close()}
    >
      <div className="dialog shortcut-sheet" role="dialog" aria-modal="true" aria-label={t("Klavye kısayolları")}>
        <h2>{t("Klavye kısayolları")}</h2>
        <table>
          <tbody>
            {shortcutsInForce(s.singleKeys).map((x, i) => (
              <tr key={i}>
                <th scope="row">{t(x.action)}</th>
                <td>
                  <KeyCaps keys={x.keys} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <label className="check-row">
          <input type="checkbox" checked={s.singleKeys} onChange={(e) => updateSettings({ singleKeys: e.target.checked })} />{" "}
          {t("Tek tuşlu kısayollar (R, A, F, C, #, /)")}
        </label>
        <div className="dialog-buttons">
          <button type="button" className="primary" onClick={close}>
            {t("Kapat")}
          </button>
        </div>
      </div>
    </div>
  );
}
