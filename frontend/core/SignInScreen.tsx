// The sign-in screen of a signed-out main window.

import { t, useLanguage } from "./i18n";
import { LanguagePicker } from "./LanguagePicker";
import { Logo } from "./Logo";
import { SignInForm } from "./SignInForm";
import { useFirstScreenMark } from "./ui";

/** `onSignedIn` receives the new account's id when a sign-in completes. */
export function SignInScreen({ onSignedIn }: { onSignedIn: (accountId: string) => void }) {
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
        <SignInForm onDone={onSignedIn} />
        <LanguagePicker />
      </div>
    </main>
  );
}
