// About: the program's version and the update check, the maker's pages, and
// signing out of every account of this computer.

import { useEffect, useState } from "react";
import { appVersion } from "../../../core/bridge";
import { contact } from "../../../core/contact";
import { openExternal } from "../../../core/files";
import { currentLanguage, t, useLanguage } from "../../../core/i18n";
import { useShell } from "../../../core/shell";
import { pendingSummary } from "../../../core/accounts";
import { readPending, signOutEverywhere } from "../../../core/signout";
import { FormDialog, toast } from "../../../core/ui";
import { recheckVersion } from "../../../core/VersionGate";
import { Card, Row } from "../controls";

export const FALLBACK_VERSION = "1.0.50";

function SignOutAllDialog({ pending, onClose }: { pending: string; onClose: () => void }) {
  const shell = useShell();
  const [forget, setForget] = useState(false);
  const [busy, setBusy] = useState(false);
  const ctx = { accounts: shell.accounts, setAccount: shell.setAccount, signedOut: shell.signOut };
  const go = async (cancelScheduled: boolean) => {
    setBusy(true);
    const done = await signOutEverywhere(ctx, { cancelScheduled, forgetKnown: forget });
    if (!done) setBusy(false);
  };
  return (
    <FormDialog title={t("Tüm hesaplardan çıkış yapılsın mı?")} submitLabel={t("Çıkış yap")} canSubmit={!busy} onClose={onClose} onSubmit={() => void go(false)}>
      {pending && <p>{pending}</p>}
      <label className="check">
        <input type="checkbox" checked={forget} onChange={(e) => setForget(e.target.checked)} />
        {t("Giriş ekranındaki hesap listesini de bu bilgisayardan sil (ortak kullanılan bilgisayarda önerilir)")}
      </label>
      {pending && (
        <button type="button" className="danger" disabled={busy} onClick={() => void go(true)}>
          {t("Planlıları iptal et ve çık")}
        </button>
      )}
    </FormDialog>
  );
}

export default function About() {
  const lang = useLanguage();
  const shell = useShell();
  const [version, setVersion] = useState(FALLBACK_VERSION);
  const [checking, setChecking] = useState(false);
  const [asking, setAsking] = useState<string | null>(null);
  useEffect(() => {
    appVersion()
      .then((v) => v && setVersion(v))
      .catch(() => undefined);
  }, []);

  const check = async () => {
    setChecking(true);
    const a = await recheckVersion();
    setChecking(false);
    if (!a) toast.error(t("Güncelleme sunucusuna ulaşılamadı, biraz sonra tekrar deneyin"));
    else if (a.update && a.latest) toast.ok(t("Yeni sürüm hazır: {v}. Üstteki şeritten güncelleyebilirsiniz.", { v: a.latest }));
    else toast.ok(t("En güncel sürümü kullanıyorsunuz"));
  };

  const askSignOut = async () => {
    const parts = await Promise.all(shell.accounts.map(async (a) => {
      const s = pendingSummary(await readPending(a.id));
      return s ? `${a.email}: ${s}` : "";
    }));
    setAsking(parts.filter(Boolean).join(" "));
  };

  return (
    <>
      <Card title={t("Orvane Masaüstü")}>
        <Row label={t("Orvane Masaüstü")} hint={`${t("Sürüm {v}", { v: version })} · ${contact.makerName}`}>
          <button type="button" disabled={checking} onClick={() => void check()}>
            {checking ? t("Denetleniyor…") : t("Güncellemeleri denetle")}
          </button>
        </Row>
        <Row label={t("Gizlilik politikası")}>
          <button type="button" onClick={() => void openExternal(contact.privacyPage[lang] ?? contact.privacyPage.tr)}>
            {t("Aç")}
          </button>
        </Row>
        <Row label={t("Yardım ve destek")}>
          <button type="button" onClick={() => void openExternal(contact.supportPage[currentLanguage()] ?? contact.supportPage.tr)}>
            {t("Aç")}
          </button>
        </Row>
        <Row label={t("Bu bilgisayardaki tüm hesaplardan çıkış")}>
          <button type="button" className="danger" onClick={() => void askSignOut()}>
            {t("Çıkış yap")}
          </button>
        </Row>
      </Card>
      {asking !== null && <SignOutAllDialog pending={asking} onClose={() => setAsking(null)} />}
    </>
  );
}
