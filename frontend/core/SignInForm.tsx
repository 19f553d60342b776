// The sign-in form: address with its live domain check, password, the
// two-step code step and the choice to remember the address. The full form
// (sign-in screen) also lists the addresses used before on this computer; the
// compact form (adding an account) does not.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { ApiError, errorText, request } from "./api";
import { invoke } from "./bridge";
import { contact, contactUrl } from "./contact";
import { openExternal as openLink } from "./files";
import { t, useAnswerText, useLanguage } from "./i18n";
import {
  cleanCode,
  codeReady,
  deviceFields,
  domainOf,
  forgetKnown,
  initialOf,
  isAddress,
  readKnown,
  rememberKnown,
  type KnownAccount,
} from "./accounts";
import type { Account } from "./shell";
import { toast } from "./ui";
import { useAlive } from "./useAlive";

export const DOMAIN_CHECK_DELAY_MS = 600;
export const SIGN_IN_TIMEOUT_MS = 60000;

/** Opens an outside page in the default browser. */
export function openExternal(url: string): void {
  openLink(url).catch((e) => toast.error(errorText(e)));
}

// --- domain check ---------------------------------------------------------------

export type DomainHint = { ok: true } | { ok: false; reason: string; domain: string };

interface CheckAnswer {
  allowed?: unknown;
  reason?: unknown;
  domain?: unknown;
}

/** The hint of a check-domain answer for the typed address. */
export function hintOf(answer: CheckAnswer | null | undefined, email: string): DomainHint | null {
  if (!answer || typeof answer !== "object") return null;
  if (answer.allowed === true) return { ok: true };
  const domain = typeof answer.domain === "string" && answer.domain ? answer.domain : domainOf(email);
  return { ok: false, reason: typeof answer.reason === "string" ? answer.reason : "", domain };
}

/** Checks the typed address 600 ms after the last change; any change clears the earlier result. */
function useDomainCheck(email: string): DomainHint | null {
  const [hint, setHint] = useState<DomainHint | null>(null);
  useEffect(() => {
    setHint(null);
    const address = email.trim();
    if (!isAddress(address)) return;
    let live = true;
    const timer = setTimeout(() => {
      request<CheckAnswer>("POST", "/v1/auth/check-domain", { email: address })
        .then((a) => live && setHint(hintOf(a, address)))
        .catch(() => {
          /* a failed check shows no hint */
        });
    }, DOMAIN_CHECK_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [email]);
  return hint;
}

function DomainHintView({ hint }: { hint: DomainHint }) {
  if (hint.ok)
    return (
      <p className="domain-hint ok" data-hint="allowed">
        <span aria-hidden="true">✓</span> {t("Bu adres Orvane'de barındırılıyor")}
      </p>
    );
  const { domain, reason } = hint;
  let body;
  if (reason === "mail_record")
    body = t(
      "{domain} alan adının e-postası Kestrin'de barındırılıyor, ancak mail.{domain} kaydı başka bir sunucuyu gösteriyor. Lütfen {support} adresine yazın.",
      { domain, support: contact.supportEmail },
    );
  else if (reason === "no_dns")
    body = t("{domain} için e-posta kaydı bulunamadı. Adresi doğru yazdığınızdan emin olun.", { domain });
  else if (reason === "elsewhere")
    body = (
      <>
        {t(
          "{domain} adresinin e-posta hizmeti Kestrin altyapısında değil. Dilerseniz e-postalarınızı kesintisiz şekilde taşıyabiliriz.",
          { domain },
        )}{" "}
        <a
          href={contactUrl(domain)}
          onClick={(e) => {
            e.preventDefault();
            openExternal(contactUrl(domain));
          }}
        >
          {t("Bizimle iletişime geçmek için tıklayın")}
        </a>
      </>
    );
  else body = t("Bu adres Orvane'de barındırılmıyor");
  return (
    <p className="domain-hint bad" data-hint={reason || "other"}>
      <span aria-hidden="true">✗</span> {body}
    </p>
  );
}

// --- forgot-password help ---------------------------------------------------------------

export function ForgotHelp() {
  const lang = useLanguage();
  const page = contact.supportPage[lang];
  return (
    <div className="forgot-help" data-part="forgot-help">
      <strong>{t("Şifrenizi mi unuttunuz?")}</strong>
      <p>
        {t(
          "Orvane, e-posta hesabınızın kendi şifresini kullanır (webmail ile aynı şifre). Şifrenizi bilmiyorsanız alan adınızın yöneticisinden ya da Kestrin destek ekibinden yeni şifre isteyin.",
        )}
      </p>
      <p className="forgot-links">
        <a
          href={page}
          onClick={(e) => {
            e.preventDefault();
            openExternal(page);
          }}
        >
          {t("Destek sayfası")}
        </a>
        <span title={t("Destek hattı")}>{contact.supportPhone}</span>
      </p>
    </div>
  );
}

// --- the code step's texts (shared with the re-authentication dialog) -------------------------

export function CodeField({
  value,
  onChange,
  inputRef,
  disabled,
}: {
  value: string;
  onChange: (v: string) => void;
  inputRef?: React.Ref<HTMLInputElement>;
  disabled?: boolean;
}) {
  return (
    <label className="field">
      <span>{t("Doğrulama kodu")}</span>
      <input
        ref={inputRef}
        name="totp"
        inputMode="numeric"
        autoComplete="one-time-code"
        placeholder="123456"
        maxLength={12}
        value={value}
        disabled={disabled}
        onChange={(e) => onChange(cleanCode(e.target.value))}
      />
    </label>
  );
}

export function CodeIntro({ email }: { email: string }) {
  return (
    <>
      <h2 className="step-title">{t("İki adımlı doğrulama")}</h2>
      <p className="muted">
        {t(
          "{email} için telefonunuzdaki doğrulama uygulamasında (Google Authenticator, Microsoft Authenticator vb.) görünen 6 haneli kodu yazın.",
          { email },
        )}
      </p>
    </>
  );
}

export function BackupCodeNote() {
  return (
    <p className="muted small">
      {t(
        "Telefonunuz yanınızda değilse kurulumda verilen yedek kodlardan birini yazın (ör. 1234-567890). Her yedek kod bir kez kullanılır. İkisine de ulaşamıyorsanız destek ekibine başvurun.",
      )}
    </p>
  );
}

export function PasswordField({
  value,
  onChange,
  inputRef,
  disabled,
  autoFocus,
}: {
  value: string;
  onChange: (v: string) => void;
  inputRef?: React.Ref<HTMLInputElement>;
  disabled?: boolean;
  autoFocus?: boolean;
}) {
  const [shown, setShown] = useState(false);
  return (
    <label className="field">
      <span>{t("Şifre")}</span>
      <span className="password-row">
        <input
          ref={inputRef}
          name="password"
          type={shown ? "text" : "password"}
          autoComplete="current-password"
          value={value}
          disabled={disabled}
          autoFocus={autoFocus}
          onChange={(e) => onChange(e.target.value)}
        />
        <button
          type="button"
          className="icon-button"
          aria-pressed={shown}
          aria-label={shown ? t("Şifreyi gizle") : t("Şifreyi göster")}
          title={shown ? t("Şifreyi gizle") : t("Şifreyi göster")}
          onClick={() => setShown(!shown)}
        >
          <EyeIcon crossed={shown} />
        </button>
      </span>
    </label>
  );
}

// --- known accounts -------------------------------------------------------------------------

function KnownList({
  list,
  typed,
  onChoose,
  onRemove,
}: {
  list: KnownAccount[];
  typed: string;
  onChoose: (k: KnownAccount) => void;
  onRemove: (k: KnownAccount) => void;
}) {
  const key = typed.trim().toLowerCase();
  return (
    <div className="known-accounts">
      <div className="muted small">{t("Daha önce bu bilgisayarda kullanılanlar")}</div>
      <ul role="group" aria-label={t("Daha önce kullanılan hesaplar")}>
        {list.map((k) => (
          <li key={k.email} className={k.email.toLowerCase() === key ? "known active" : "known"} data-email={k.email}>
            <button type="button" className="known-choose" onClick={() => onChoose(k)}>
              <span className="avatar" aria-hidden="true">
                {initialOf(k.name, k.email)}
              </span>
              <span className="known-text">
                {k.name && <strong>{k.name}</strong>}
                <span>{k.email}</span>
              </span>
            </button>
            <button
              type="button"
              className="icon-button known-remove"
              title={t("Bu listeden kaldır")}
              aria-label={t("{email} adresini listeden kaldır", { email: k.email })}
              onClick={() => onRemove(k)}
            >
              ×
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

// --- the form -------------------------------------------------------------------------------

interface SignInAnswer {
  totpRequired?: unknown;
  ticket?: unknown;
  account?: Account;
}

export interface SignInFormProps {
  /** The dialog form for adding an account: no known-accounts list. */
  compact?: boolean;
  /** Shows a "Vazgeç" button. */
  onCancel?: () => void;
  /** Receives the new account's id. */
  onDone: (accountId: string) => void;
}

export function SignInForm({ compact, onCancel, onDone }: SignInFormProps) {
  useLanguage();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [code, setCode] = useState("");
  const [ticket, setTicket] = useState<string | null>(null);
  const [trust, setTrust] = useState(false);
  const [remember, setRemember] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useAnswerText();
  const [forgot, setForgot] = useState(false);
  const [known, setKnown] = useState<KnownAccount[]>(() => (compact ? [] : readKnown()));
  const hint = useDomainCheck(email);
  const hintRef = useRef(hint);
  hintRef.current = hint;
  const passwordRef = useRef<HTMLInputElement>(null);
  const codeRef = useRef<HTMLInputElement>(null);
  const live = useAlive();

  useEffect(() => {
    if (ticket) codeRef.current?.focus();
  }, [ticket]);

  const fail = (e: unknown) => {
    const code = e instanceof ApiError ? e.code : null;
    if (code === "totp_ticket_expired") {
      setTicket(null);
      setCode("");
    }
    if (code === "not_hosted" && hintRef.current && !hintRef.current.ok) setError(null);
    else setError(errorText(e));
    if (code === "auth_failed" && !ticket) setForgot(true);
  };

  const finish = (account: Account) => {
    const address = account.email || email.trim();
    if (remember) rememberKnown(address, account.displayName ?? "");
    else forgetKnown(address);
    setPassword("");
    setCode("");
    setTicket(null);
    onDone(account.id);
  };

  const send = async (body: Record<string, unknown>) => {
    setBusy(true);
    setError(null);
    try {
      const r = await request<SignInAnswer>("POST", "/v1/accounts", { ...body, ...deviceFields() }, { timeoutMs: SIGN_IN_TIMEOUT_MS });
      if (!live.current) return;
      if (r && typeof r === "object" && "totpRequired" in r) {
        setPassword("");
        setCode("");
        setTicket(typeof r.ticket === "string" ? r.ticket : "");
        return;
      }
      if (!r?.account || typeof r.account.id !== "string") throw new ApiError(0, t("Beklenmeyen bir hata oluştu"), null);
      finish(r.account);
    } catch (e) {
      if (live.current) fail(e);
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const passwordReady = email.trim() !== "" && password !== "" && !busy;
  const codeOk = codeReady(code) && !busy;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (ticket !== null) {
      if (codeOk) void send({ ticket, totp: code, trust });
    } else if (passwordReady) {
      setForgot(false);
      void send({ email: email.trim(), password });
    }
  };

  const back = () => {
    setTicket(null);
    setCode("");
    setError(null);
    setTimeout(() => passwordRef.current?.focus(), 0);
  };

  const choose = (k: KnownAccount) => {
    setEmail(k.email);
    setError(null);
    passwordRef.current?.focus();
  };

  const remove = (k: KnownAccount) => {
    forgetKnown(k.email);
    setKnown(readKnown());
    invoke("trust_forget", { email: k.email.toLowerCase() }).catch(() => {});
  };

  return (
    <form className={`signin-form${compact ? " compact" : ""}`} data-step={ticket !== null ? "code" : "password"} onSubmit={submit} noValidate>
      {ticket === null ? (
        <>
          {!compact && known.length > 0 && <KnownList list={known} typed={email} onChoose={choose} onRemove={remove} />}
          <label className="field">
            <span>{t("E-posta adresi")}</span>
            <input
              name="email"
              type="email"
              autoComplete="username"
              autoFocus
              value={email}
              disabled={busy}
              onChange={(e) => setEmail(e.target.value)}
            />
          </label>
          {hint && <DomainHintView hint={hint} />}
          <PasswordField value={password} onChange={setPassword} inputRef={passwordRef} disabled={busy} />
          <label className="check">
            <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
            <span>{t("Bu bilgisayarda giriş ekranında hatırla (yalnız adres; şifre saklanmaz)")}</span>
          </label>
          {error && (
            <p className="form-error" role="alert">
              {error}
            </p>
          )}
          {forgot && <ForgotHelp />}
          <div className="form-buttons">
            {onCancel && (
              <button type="button" onClick={onCancel} disabled={busy}>
                {t("Vazgeç")}
              </button>
            )}
            <button type="submit" className="primary" disabled={!passwordReady}>
              {busy ? t("Giriş yapılıyor…") : t("Giriş yap")}
            </button>
          </div>
        </>
      ) : (
        <>
          <CodeIntro email={email.trim()} />
          <CodeField value={code} onChange={setCode} inputRef={codeRef} disabled={busy} />
          <label className="check">
            <input type="checkbox" checked={trust} onChange={(e) => setTrust(e.target.checked)} />
            <span>{t("Bu bilgisayarda 30 gün boyunca kod sorma")}</span>
          </label>
          {error && (
            <p className="form-error" role="alert">
              {error}
            </p>
          )}
          <div className="form-buttons">
            <button type="button" onClick={back} disabled={busy}>
              {t("Geri")}
            </button>
            <button type="submit" className="primary" disabled={!codeOk}>
              {busy ? t("Doğrulanıyor…") : t("Doğrula")}
            </button>
          </div>
          <BackupCodeNote />
        </>
      )}
    </form>
  );
}

/** An eye drawn in SVG, so it shows the same on every system's fonts. */
function EyeIcon({ crossed }: { crossed: boolean }) {
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z" />
      <circle cx="12" cy="12" r="3" />
      {crossed && <path d="M4 4l16 16" />}
    </svg>
  );
}
