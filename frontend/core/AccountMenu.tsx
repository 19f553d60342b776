// The account button at the top of the folder menu: switching accounts,
// adding one and signing out of the selected one. The interface language and
// theme are in the general settings.

import { useState } from "react";
import { accountLabel, initialOf } from "./accounts";
import { t, useLanguage } from "./i18n";
import { qk, queryClient } from "./query";
import { useShell } from "./shell";
import { signOutOfAccount } from "./signout";
import { SignInForm } from "./SignInForm";
import { openMenu, toast, type MenuItem } from "./ui";

function AddAccountDialog({ onClose, onAdded }: { onClose: () => void; onAdded: (id: string) => void }) {
  return (
    <div className="overlay" onKeyDown={(e) => e.key === "Escape" && onClose()}>
      <div className="dialog add-account" role="dialog" aria-modal="true" aria-label={t("Hesap ekle")}>
        <h2>{t("Hesap ekle")}</h2>
        <p className="muted">{t("Orvane'de barındırılan başka bir e-posta adresini ekleyin.")}</p>
        <SignInForm compact onCancel={onClose} onDone={onAdded} />
      </div>
    </div>
  );
}

export function AccountButton({ compact }: { compact?: boolean }) {
  useLanguage();
  const shell = useShell();
  const [adding, setAdding] = useState(false);
  const acc = shell.acc;
  if (!acc) return null;

  const items = (): MenuItem[] => [
    { label: t("Hesaplar"), header: true },
    ...shell.accounts.map((a) => ({
      label: a.email,
      checked: a.id === acc.id,
      hint: a.needsReauth ? t("giriş gerekli") : undefined,
      onSelect: () => a.id !== acc.id && shell.setAccount(a.id),
    })),
    { label: t("Hesap ekle"), onSelect: () => setAdding(true) },
    {
      label: t("Seçili hesaptan çıkış yap"),
      danger: true,
      onSelect: () =>
        void signOutOfAccount(acc, { accounts: shell.accounts, setAccount: shell.setAccount, signedOut: shell.signOut }),
    },
  ];

  return (
    <>
      <button
        type="button"
        className="account-button"
        aria-label={compact ? t("Hesap değiştir") : undefined}
        title={compact ? acc.email : t("Hesap değiştir")}
        aria-haspopup="menu"
        onClick={(e) => openMenu(e.currentTarget, items(), t("Hesaplar"))}
      >
        <span className="avatar" aria-hidden="true">
          {initialOf(acc.displayName ?? "", acc.email)}
        </span>
        {!compact && (
          <span className="account-text">
            <strong>{accountLabel(acc)}</strong>
            <span className="muted small">{acc.email}</span>
            <span className="sr-only">{t("Hesap değiştir")}</span>
          </span>
        )}
      </button>
      {adding && (
        <AddAccountDialog
          onClose={() => setAdding(false)}
          onAdded={(id) => {
            setAdding(false);
            void queryClient.invalidateQueries({ queryKey: qk.accounts() });
            shell.setAccount(id);
            toast.ok(t("Hesap eklendi"));
          }}
        />
      )}
    </>
  );
}
