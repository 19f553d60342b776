// The re-authentication dialog of an account whose stored credentials stopped
// working (its password was changed elsewhere): password, then a two-step code
// when the account asks for one, or signing out of it.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { ApiError, errorText, request } from "./api";
import { codeReady } from "./accounts";
import { t, useAnswerText, useLanguage } from "./i18n";
import { qk, queryClient } from "./query";
import type { Account } from "./shell";
import { endDeviceSession, removeAccount, type SignOutContext } from "./signout";
import { BackupCodeNote, CodeField, CodeIntro, ForgotHelp, PasswordField } from "./SignInForm";
import { toast } from "./ui";
import { useAlive } from "./useAlive";

/** Page-to-page channel on which a window announces a finished re-authentication. */
export const REAUTH_CHANNEL = "orvane-reauth";

/** Accounts whose dialog the user put off during this run (memory only). */
const dismissed = new Set<string>();

export const reauthDismissal = {
  has: (id: string) => dismissed.has(id),
  add: (id: string) => void dismissed.add(id),
  clear: (id: string) => void dismissed.delete(id),
};

function announce(accountId: string): void {
  try {
    const ch = new BroadcastChannel(REAUTH_CHANNEL);
    ch.postMessage({ type: "ok", accountId });
    ch.close();
  } catch {
    /* no broadcast channel: the other windows refresh on their own schedule */
  }
}

/** Every window: a re-authentication finished elsewhere reloads the accounts and that account's data. */
export function listenReauth(): () => void {
  let ch: BroadcastChannel;
  try {
    ch = new BroadcastChannel(REAUTH_CHANNEL);
  } catch {
    return () => {};
  }
  ch.onmessage = (e: MessageEvent) => {
    const m = e.data as { type?: unknown; accountId?: unknown } | null;
    if (!m || m.type !== "ok" || typeof m.accountId !== "string") return;
    dismissed.delete(m.accountId);
    void queryClient.invalidateQueries({ queryKey: qk.accounts() });
    void queryClient.invalidateQueries({ queryKey: qk.account(m.accountId) });
  };
  return () => ch.close();
}

/** Marks the account as working again in the cached list and reloads what it touches. */
function reauthDone(accountId: string): void {
  queryClient.setQueryData<Account[]>(qk.accounts(), (old) =>
    Array.isArray(old) ? old.map((a) => (a.id === accountId ? { ...a, needsReauth: false } : a)) : old,
  );
  void queryClient.invalidateQueries({ queryKey: qk.accounts() });
  void queryClient.invalidateQueries({ queryKey: qk.account(accountId) });
  dismissed.delete(accountId);
  announce(accountId);
}

interface Props {
  acc: Account;
  ctx: SignOutContext;
  /** Closes the dialog; `later` when the user put it off. */
  onClose: (later: boolean) => void;
}

export function ReauthDialog({ acc, ctx, onClose }: Props) {
  useLanguage();
  const [password, setPassword] = useState("");
  const [code, setCode] = useState("");
  const [step, setStep] = useState<"password" | "code">("password");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useAnswerText();
  const [forgot, setForgot] = useState(false);
  const [blocked, setBlocked] = useState(false);
  const codeRef = useRef<HTMLInputElement>(null);
  const passwordRef = useRef<HTMLInputElement>(null);
  const live = useAlive();
  useEffect(() => {
    (step === "code" ? codeRef : passwordRef).current?.focus();
  }, [step]);

  const only = ctx.accounts.length <= 1;
  const ready = !busy && !blocked && (step === "password" ? password !== "" : codeReady(code));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready) return;
    setBusy(true);
    setError(null);
    setForgot(false);
    const body = step === "code" ? { password, totp: code.trim() } : { password };
    try {
      await request("POST", `/v1/accounts/${encodeURIComponent(acc.id)}/reauth`, body, { timeoutMs: 60000 });
      if (!live.current) return;
      setPassword("");
      setCode("");
      reauthDone(acc.id);
      toast.ok(t("Yeniden giriş yapıldı"));
      onClose(false);
    } catch (err) {
      if (!live.current) return;
      const c = err instanceof ApiError ? err.code : null;
      if (c === "totp_required" && step === "password") {
        setStep("code");
      } else {
        setError(errorText(err));
        if (c === "auth_failed" && step === "password") setForgot(true);
        if (c === "ip_restricted") setBlocked(true);
        if (step === "code") setCode("");
      }
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const signOut = async () => {
    setBusy(true);
    try {
      if (only) {
        await endDeviceSession(ctx, { forgetAllTrust: true });
        return;
      }
      await removeAccount(acc, ctx);
      if (live.current) onClose(false);
    } catch (err) {
      toast.error(errorText(err));
      if (live.current) setBusy(false);
    }
  };

  return (
    <div className="overlay" onKeyDown={(e) => e.key === "Escape" && step === "password" && !busy && onClose(true)}>
      <form
        className="dialog reauth-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={t("Şifreniz değişmiş")}
        data-step={blocked ? "blocked" : step}
        onSubmit={submit}
        noValidate
      >
        <h2>{t("Şifreniz değişmiş")}</h2>
        <p>
          {t(
            "{email} hesabına bağlanamadık. Şifreniz başka bir yerde değiştirilmişse devam etmek için yeniden giriş yapmanız gerekiyor. Yazmakta olduğunuz postalar bu sırada korunur.",
            { email: acc.email },
          )}
        </p>
        {error && (
          <p className="form-error" role="alert">
            {error}
          </p>
        )}
        {!blocked && (
          <>
            <label className="field">
              <span>{t("E-posta adresi")}</span>
              <input value={acc.email} readOnly />
            </label>
            {step === "password" ? (
              <PasswordField value={password} onChange={setPassword} inputRef={passwordRef} disabled={busy} />
            ) : (
              <>
                <CodeIntro email={acc.email} />
                <CodeField value={code} onChange={setCode} inputRef={codeRef} disabled={busy} />
                <BackupCodeNote />
              </>
            )}
          </>
        )}
        {forgot && <ForgotHelp />}
        <div className="dialog-buttons">
          <button type="button" className="danger" onClick={() => void signOut()} disabled={busy}>
            {only ? t("Çıkış yap ve giriş ekranına dön") : t("Bu hesaptan çık")}
          </button>
          {step === "password" ? (
            <button type="button" onClick={() => onClose(true)} disabled={busy}>
              {t("Sonra")}
            </button>
          ) : (
            <button
              type="button"
              onClick={() => {
                setStep("password");
                setCode("");
                setError(null);
              }}
              disabled={busy}
            >
              {t("Geri")}
            </button>
          )}
          {!blocked && (
            <button type="submit" className="primary" disabled={!ready}>
              {t("Yeniden giriş yap")}
            </button>
          )}
        </div>
      </form>
    </div>
  );
}
