// The first-run wizard, shown once per account over the mail screen: the
// sender name, the signature, date and time, and the mobile app. Closing or
// finishing it records `welcomeSeen` in the account's synchronised preferences.

import { lazy, Suspense, useCallback, useRef, useState, type FormEvent } from "react";
import { errorText, request } from "./api";
import { openExternal } from "./SignInForm";
import { contact } from "./contact";
import { DateTimeEditor } from "./DateTimeEditor";
import { normaliseDatePrefs, type DatePrefs } from "./datetime";
import { t, useLanguage } from "./i18n";
import { userPrefsPath, type UserPrefs } from "./prefsSync";
import { qk, queryClient } from "./query";
import type { Account } from "./shell";
import { toast } from "./ui";
import { pickIdentity } from "./identities";
import { identitiesKey, useIdentities } from "./useIdentities";
import { loadAdmin } from "./areas";

// The signature step is the settings area's builder, loaded with it.
const WizardSignature = lazy(() => loadAdmin().then((m) => ({ default: m.WizardSignature })));

const MAX_NAME = 100;
const accPath = (id: string) => `/v1/accounts/${encodeURIComponent(id)}`;

async function savePrefs(accountId: string, body: UserPrefs): Promise<void> {
  const full = await request<UserPrefs>("PUT", userPrefsPath(accountId), body);
  if (full && typeof full === "object") queryClient.setQueryData(qk.userPrefs(accountId), full);
}

/** Records that the wizard was seen; a failure only means it may show again next run. */
export function markWelcomeSeen(accountId: string): void {
  savePrefs(accountId, { welcomeSeen: true }).catch(() => {});
}

const STEPS = ["Adınız", "İmza", "Tarih ve saat", "Mobil uygulama"] as const;

interface Props {
  acc: Account;
  prefs: UserPrefs;
  /** Hides the wizard (it has stored `welcomeSeen` by then). */
  onClose: () => void;
}

export function Wizard({ acc, prefs, onClose }: Props) {
  useLanguage();
  const [step, setStep] = useState(0);
  const [busy, setBusy] = useState(false);
  const identity = pickIdentity(useIdentities(acc.id).identities);
  const [typed, setTyped] = useState<string | null>(null);
  const name = typed ?? identity?.name ?? acc.displayName ?? "";
  const [dateTime, setDateTime] = useState<DatePrefs>(() => normaliseDatePrefs(prefs.dateTime));
  const saveSignature = useRef<(() => Promise<void>) | null>(null);
  const [keepSignature, setKeepSignature] = useState(false);
  const onKeep = useCallback((k: boolean) => setKeepSignature(k), []);

  const close = () => {
    markWelcomeSeen(acc.id);
    onClose();
  };
  const next = () => setStep((s) => Math.min(s + 1, STEPS.length - 1));

  const run = async (job: () => Promise<void>) => {
    setBusy(true);
    try {
      await job();
      next();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const saveName = () =>
    run(async () => {
      const value = name.trim();
      if (!value || value === (identity?.name ?? "").trim()) return;
      if (identity) {
        await request("PUT", `${accPath(acc.id)}/identities/${encodeURIComponent(identity.id)}`, {
          name: value,
          organization: identity.organization ?? "",
          replyTo: identity.replyTo ?? [],
          bcc: identity.bcc ?? [],
          ...(identity.signature && !identity.domainSig ? { signature: identity.signature } : {}),
        });
        void queryClient.invalidateQueries({ queryKey: identitiesKey(acc.id) });
      }
      await request("PATCH", accPath(acc.id), { displayName: value });
      void queryClient.invalidateQueries({ queryKey: qk.accounts() });
    });

  const saveDateTime = () => run(() => savePrefs(acc.id, { dateTime }));

  const primary = () => {
    if (busy) return;
    if (step === 0) void saveName();
    else if (step === 1) void run(() => saveSignature.current?.() ?? Promise.resolve());
    else if (step === 2) void saveDateTime();
    else close();
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    primary();
  };

  const primaryLabel = [t("Devam"), keepSignature ? t("Devam") : t("İmzayı kaydet ve devam"), t("Kaydet ve devam"), t("Başlayalım")][step];

  return (
    <div className="overlay wizard-overlay">
      <form className="dialog wizard" role="dialog" aria-modal="true" aria-label={t("Orvane'e hoş geldiniz")} data-step={step + 1} onSubmit={submit}>
        <div className="wizard-head">
          <h2>{t("Orvane'e hoş geldiniz")}</h2>
          <button type="button" className="icon-button" aria-label={t("Kapat ve bir daha gösterme")} title={t("Kapat ve bir daha gösterme")} onClick={close}>
            ×
          </button>
        </div>
        <ol className="wizard-steps" aria-label={t("Adım {n} / {total}", { n: step + 1, total: STEPS.length })}>
          {STEPS.map((s, i) => (
            <li key={s} className={i === step ? "current" : i < step ? "done" : ""} aria-current={i === step ? "step" : undefined}>
              {t(s)}
            </li>
          ))}
        </ol>

        {step === 0 && (
          <div className="wizard-body">
            <p>{t("Gönderdiğiniz postalarda alıcılar bu adı görür.")}</p>
            <label className="field">
              <span>{t("Görünen ad")}</span>
              <input
                name="displayName"
                autoFocus
                maxLength={MAX_NAME}
                placeholder={t("Adınız Soyadınız")}
                value={name}
                onChange={(e) => setTyped(e.target.value.slice(0, MAX_NAME))}
              />
            </label>
            <p className="muted">{acc.email}</p>
          </div>
        )}
        {step === 1 && (
          <div className="wizard-body">
            <Suspense fallback={<p className="muted">{t("Yükleniyor…")}</p>}>
              <WizardSignature acc={acc} name={name.trim()} saveRef={saveSignature} onKeep={onKeep} />
            </Suspense>
            <p className="muted small">
              {t("İmzanızı daha sonra Ayarlar → Kimlikler ve imzalar'dan değiştirebilirsiniz. Telefon, masaüstü ve web aynı imzayı kullanır.")}
            </p>
          </div>
        )}
        {step === 2 && (
          <div className="wizard-body">
            <DateTimeEditor value={dateTime} onChange={setDateTime} />
          </div>
        )}
        {step === 3 && (
          <div className="wizard-body">
            <p>
              {t("Postalarınıza telefonunuzdan da ulaşın: Orvane mobil uygulaması anlık bildirim, karantina ve aynı imza/şablonlarınızla gelir.")}
            </p>
            <div className="store-buttons">
              <button type="button" onClick={() => openExternal(contact.googlePlay)}>
                {t("Google Play'den indir")}
              </button>
              <button type="button" onClick={() => openExternal(contact.appStore)}>
                {t("App Store'dan indir")}
              </button>
            </div>
          </div>
        )}

        <div className="dialog-buttons">
          {step > 0 && (
            <button type="button" onClick={() => setStep(step - 1)} disabled={busy}>
              {t("Geri")}
            </button>
          )}
          {step < STEPS.length - 1 && (
            <button type="button" onClick={next} disabled={busy}>
              {t("Atla")}
            </button>
          )}
          <button type="submit" className="primary" disabled={busy}>
            {primaryLabel}
          </button>
        </div>
      </form>
    </div>
  );
}
