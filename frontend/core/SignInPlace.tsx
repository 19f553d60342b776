// Where the sign-in screen stands. The sign-in form itself comes with the
// account screens; until then a signed-out window shows this frame.

import { t, useLanguage } from "./i18n";
import { LanguagePicker } from "./LanguagePicker";
import { Logo } from "./Logo";
import { useFirstScreenMark } from "./ui";

/** `onSignedIn` receives the new account's id when a sign-in completes. */
export function SignInPlace(_props: { onSignedIn: (accountId: string) => void }) {
  useLanguage();
  useFirstScreenMark();
  return (
    <main className="signin" data-screen="signin">
      <div className="signin-card">
        <div className="signin-brand">
          <Logo size={40} />
          <span className="wordmark">Orvane</span>
        </div>
        <h1>{t("Giriş yap")}</h1>
        <p className="muted">{t("Orvane'de barındırılan e-posta adresinizle giriş yapın.")}</p>
        <div className="signin-form" data-slot="signin-form" />
        <LanguagePicker />
      </div>
    </main>
  );
}
