// The language picker of the sign-in screens ("Dil / Language") and the
// choices it offers.

import { deviceLanguage, t, useLanguage, type LanguageSetting } from "./i18n";
import { updateSettings, useSettings } from "./settings";

const NAMES = { tr: "Türkçe", en: "English" } as const;

/** The language choices, the same on the sign-in screens and in the account menu. */
export function languageChoices(): { value: LanguageSetting; label: string }[] {
  return [
    { value: "auto", label: `${t("Otomatik (cihaz dili)")} — ${NAMES[deviceLanguage()]}` },
    { value: "tr", label: NAMES.tr },
    { value: "en", label: NAMES.en },
  ];
}

function Flag({ lang }: { lang: "tr" | "en" }) {
  // Small drawn flags: a crescent and star on red, or stripes with a blue canton.
  return lang === "tr" ? (
    <svg className="flag" viewBox="0 0 30 20" aria-hidden="true">
      <rect width="30" height="20" fill="#e30a17" />
      <circle cx="11" cy="10" r="5" fill="#fff" />
      <circle cx="12.3" cy="10" r="4" fill="#e30a17" />
      <polygon points="17,10 20.8,8.8 18.4,12 18.4,8 20.8,11.2" fill="#fff" />
    </svg>
  ) : (
    <svg className="flag" viewBox="0 0 30 20" aria-hidden="true">
      <rect width="30" height="20" fill="#fff" />
      {[0, 2, 4, 6, 8, 10, 12].map((i) => (
        <rect key={i} y={(i * 20) / 13} width="30" height={20 / 13} fill="#b22234" />
      ))}
      <rect width="13" height={(7 * 20) / 13} fill="#3c3b6e" />
    </svg>
  );
}

/** `compact` (the settings row, which names it already): the flag and the list only. */
export function LanguagePicker({ compact }: { compact?: boolean } = {}) {
  const lang = useLanguage();
  const { language } = useSettings();
  return (
    <label className="lang-picker">
      <Flag lang={lang} />
      {!compact && <span className="lang-label">Dil / Language</span>}
      <select
        value={language}
        aria-label="Dil / Language"
        onChange={(e) => updateSettings({ language: e.target.value as LanguageSetting })}
      >
        {languageChoices().map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
    </label>
  );
}
