// Security and sessions: the two protection switches, two-step verification,
// the password and the devices signed in to this account.

import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { accountPath, errorText, get, request } from "../../../core/api";
import { formatDate, formatTime } from "../../../core/datetime";
import { saveText } from "../../../core/files";
import { t, useLanguage } from "../../../core/i18n";
import { qk } from "../../../core/query";
import { updateSettings, useSettings } from "../../../core/settings";
import { useShell } from "../../../core/shell";
import { confirmDialog, copyText, FormDialog, runBusy, Spinner, toast } from "../../../core/ui";
import { act, Card, Lead, Row, Switch } from "../controls";
import type { SectionProps } from "../sections";
import { backupFile, backupLow, codeDigits, codeInput, deviceLabel, lastSeenParts, passwordReady, totpInput } from "../securityModel";

interface TwoStep {
  enabled: boolean;
  paused: boolean;
  enabledAt: number | null;
  backupLeft: number;
  trustedDevices: number;
  setupAllowed: boolean;
}
interface Session {
  id: string;
  platform: string;
  name: string;
  current: boolean;
  lastSeen: number;
  lastIp: string;
}

function svgUrl(svg: string): string {
  return `data:image/svg+xml;base64,${btoa(unescape(encodeURIComponent(svg)))}`;
}

async function copyLabelled(text: string, label: string) {
  if (await copyText(text)) toast.ok(t("{label} kopyalandı", { label }));
  else toast.error(t("Kopyalanamadı"));
}

function BackupCodesDialog({ email, codes, onDone }: { email: string; codes: string[]; onDone: () => void }) {
  const download = async () => {
    const now = new Date();
    const file = backupFile(email, `${formatDate(now)} ${formatTime(now)}`, codes, t);
    try {
      const path = await saveText(t("orvane-yedek-kodlar-{email}.txt", { email }), file);
      if (path) toast.ok(t("Yedek kodlar kaydedildi"));
    } catch (e) {
      toast.error(errorText(e));
    }
  };
  return (
    <div className="overlay">
      <div className="dialog backup-codes" role="dialog" aria-modal="true" aria-label={t("Yedek kodlarınız")}>
        <h2>{t("Yedek kodlarınız")}</h2>
        <p>{t("Telefonunuz yanınızda değilken girişte bu kodlardan birini yazın. Her kod bir kez çalışır ve kodlar bir daha gösterilmez.")}</p>
        <ul className="settings-codes" data-testid="backup-codes">
          {codes.map((c) => (
            <li key={c}>
              <code>{c}</code>
            </li>
          ))}
        </ul>
        <div className="dialog-buttons">
          <button type="button" onClick={() => void copyLabelled(codes.join("\n"), t("Yedek kodlar"))}>
            {t("Kopyala")}
          </button>
          <button type="button" onClick={() => void download()}>
            {t("İndir (.txt)")}
          </button>
          <button type="button" className="primary" onClick={onDone}>
            {t("Kaydettim")}
          </button>
        </div>
      </div>
    </div>
  );
}

type Dialog =
  | { kind: "password" }
  | { kind: "scan"; qrSvg: string; secret: string }
  | { kind: "codes"; codes: string[] }
  | { kind: "disable" }
  | { kind: "renew" }
  | null;

function TwoStepCard({ accountId, email }: { accountId: string; email: string }) {
  const qc = useQueryClient();
  const key = [...qk.account(accountId), "2fa"];
  const q = useQuery({ queryKey: key, queryFn: () => get<TwoStep>(`${accountPath(accountId)}/2fa`) });
  const [dialog, setDialog] = useState<Dialog>(null);
  const [password, setPassword] = useState("");
  const [code, setCode] = useState("");
  const [signOutOthers, setSignOutOthers] = useState(false);
  const [busy, setBusy] = useState(false);
  const reload = () => qc.invalidateQueries({ queryKey: key });
  const close = () => {
    setDialog(null);
    setPassword("");
    setCode("");
    setSignOutOthers(false);
  };
  const run = (fn: () => Promise<void>) => runBusy(setBusy, fn);
  const st = q.data;
  if (q.isError) return <Card title={t("İki adımlı doğrulama")}><p className="settings-error">{errorText(q.error)}</p></Card>;
  if (!st) return <Spinner />;
  if (!st.enabled && !st.setupAllowed) return null;

  return (
    <Card title={t("İki adımlı doğrulama")}>
      {st.enabled && st.paused && (
        <p className="settings-warning">
          {t("İki adımlı doğrulama yönetici tarafından geçici olarak durduruldu: şu an girişte kod sorulmuyor. Ayarınız korunuyor; yeniden açıldığında kendiliğinden devreye girer.")}
        </p>
      )}
      {st.enabled ? (
        <>
          <Row
            label={t("Açık")}
            hint={
              <>
                {st.enabledAt ? t("{date} tarihinden beri.", { date: formatDate(new Date(st.enabledAt)) }) + " " : ""}
                {t("Girişte şifrenizin yanında doğrulama uygulamasındaki kod sorulur.")}
              </>
            }
          >
            <button type="button" className="danger" onClick={() => setDialog({ kind: "disable" })}>
              {t("Kapat")}
            </button>
          </Row>
          <Row
            label={t("Yedek kodlar")}
            hint={t("{n} kullanılmamış kod kaldı", { n: st.backupLeft }) + (backupLow(st.backupLeft) ? t(" — yenilerini oluşturmanız önerilir") : "")}
          >
            <button type="button" onClick={() => setDialog({ kind: "renew" })}>
              {t("Yeni kodlar")}
            </button>
          </Row>
          <Row label={t("Hatırlanan cihazlar")} hint={t("{n} cihazda 30 gün boyunca kod sorulmuyor", { n: st.trustedDevices })}>
            <button
              type="button"
              disabled={st.trustedDevices === 0}
              onClick={async () => {
                const ok = await confirmDialog({ title: t("Hatırlanan cihazlar unutulsun mu?"), confirmLabel: t("Unut"), danger: true });
                if (ok && (await act(() => request("DELETE", `${accountPath(accountId)}/2fa/trusted`), t("Hatırlanan cihazlar unutuldu")))) void reload();
              }}
            >
              {t("Unut")}
            </button>
          </Row>
        </>
      ) : (
        <Row label={t("Kapalı")} hint={t("Açınca girişte şifrenizin yanında telefonunuzdaki doğrulama uygulamasının kodu da sorulur.")}>
          <button type="button" className="primary" onClick={() => setDialog({ kind: "password" })}>
            {t("Aç")}
          </button>
        </Row>
      )}

      {dialog?.kind === "password" && (
        <FormDialog
          title={t("İki adımlı doğrulamayı aç")}
          submitLabel={busy ? t("Kontrol ediliyor…") : t("Devam")}
          canSubmit={password !== "" && !busy}
          onClose={close}
          onSubmit={() =>
            void run(async () => {
              const r = await request<{ qrSvg: string; secret: string }>("POST", `${accountPath(accountId)}/2fa/setup`, { password }, { timeoutMs: 60000 });
              setPassword("");
              setDialog({ kind: "scan", qrSvg: r.qrSvg, secret: r.secret });
            })
          }
        >
          <p>{t("Devam etmek için {email} şifrenizi yazın.", { email })}</p>
          <input type="password" aria-label={t("Şifre")} autoFocus value={password} onChange={(e) => setPassword(e.target.value)} />
        </FormDialog>
      )}

      {dialog?.kind === "scan" && (
        <FormDialog
          title={t("Doğrulama uygulamasını bağlayın")}
          className="two-step-scan"
          submitLabel={busy ? t("Doğrulanıyor…") : t("Doğrula ve aç")}
          canSubmit={code.length === 6 && !busy}
          onClose={close}
          onSubmit={() =>
            void run(async () => {
              const r = await request<{ backupCodes: string[]; revoked: number }>("POST", `${accountPath(accountId)}/2fa/enable`, { code, signOutOthers });
              setCode("");
              setDialog({ kind: "codes", codes: r.backupCodes });
              toast.ok(r.revoked ? t("İki adımlı doğrulama açıldı, {n} cihazdaki oturum kapatıldı", { n: r.revoked }) : t("İki adımlı doğrulama açıldı"));
              void reload();
              void qc.invalidateQueries({ queryKey: qk.sessions(accountId) });
            })
          }
        >
          <ol className="settings-steps">
            <li>{t("Telefonunuza bir doğrulama uygulaması kurun.")}</li>
            <li>{t("Uygulamada bu karekodu okutun.")}</li>
            <li>{t("Uygulamanın gösterdiği 6 haneli kodu yazın.")}</li>
          </ol>
          <img src={svgUrl(dialog.qrSvg)} width={180} height={180} alt={t("Karekod")} />
          <p>
            {t("Karekod okutamıyorsanız bu anahtarı elle girin:")} <code data-testid="totp-secret">{dialog.secret}</code>{" "}
            <button type="button" onClick={() => void copyLabelled(dialog.secret.replace(/\s/g, ""), t("Anahtar"))}>
              {t("Kopyala")}
            </button>
          </p>
          <input inputMode="numeric" aria-label={t("Doğrulama kodu")} value={code} onChange={(e) => setCode(totpInput(e.target.value))} />
          <label className="check">
            <input type="checkbox" checked={signOutOthers} onChange={(e) => setSignOutOthers(e.target.checked)} />
            {t("Bu adresin diğer cihazlardaki açık oturumlarını kapat (telefon, diğer bilgisayarlar — yeniden girişte kod sorulur)")}
          </label>
          <p className="muted">{t("IMAP ve SMTP ile bağlanan posta programları yine yalnız şifreyi kullanır.")}</p>
        </FormDialog>
      )}

      {dialog?.kind === "codes" && <BackupCodesDialog email={email} codes={dialog.codes} onDone={close} />}

      {dialog?.kind === "disable" && (
        <FormDialog
          title={t("İki adımlı doğrulama kapatılsın mı?")}
          submitLabel={t("Kapat")}
          canSubmit={password !== "" && codeDigits(code) >= 6 && !busy}
          onClose={close}
          onSubmit={() =>
            void run(async () => {
              await request("POST", `${accountPath(accountId)}/2fa/disable`, { password, code }, { timeoutMs: 60000 });
              toast.ok(t("İki adımlı doğrulama kapatıldı"));
              close();
              void reload();
            })
          }
        >
          <p>{t("Kapatınca girişte yalnız şifre sorulur ve hatırlanan cihazlar unutulur.")}</p>
          <input type="password" aria-label={t("Şifre")} placeholder={t("Şifre")} value={password} onChange={(e) => setPassword(e.target.value)} />
          <input aria-label={t("Doğrulama kodu ya da yedek kod")} placeholder={t("Doğrulama kodu ya da yedek kod")} value={code} onChange={(e) => setCode(codeInput(e.target.value))} />
        </FormDialog>
      )}

      {dialog?.kind === "renew" && (
        <FormDialog
          title={t("Yeni yedek kodlar oluşturulsun mu?")}
          submitLabel={t("Oluştur")}
          canSubmit={codeDigits(code) >= 6 && !busy}
          onClose={close}
          onSubmit={() =>
            void run(async () => {
              const r = await request<{ backupCodes: string[] }>("POST", `${accountPath(accountId)}/2fa/backup-codes`, { code });
              setCode("");
              setDialog({ kind: "codes", codes: r.backupCodes });
              void reload();
            })
          }
        >
          <p>{t("Eski yedek kodların hepsi geçersiz olur.")}</p>
          <input aria-label={t("Doğrulama kodu ya da yedek kod")} value={code} onChange={(e) => setCode(codeInput(e.target.value))} />
        </FormDialog>
      )}
    </Card>
  );
}

function PasswordCard({ accountId }: { accountId: string }) {
  const qc = useQueryClient();
  const [f, setF] = useState({ current: "", next: "", again: "" });
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    if (f.next !== f.again) {
      toast.error(t("Yeni şifreler aynı değil"));
      return;
    }
    setBusy(true);
    const ok = await act(() => request("POST", `${accountPath(accountId)}/password`, { current: f.current, next: f.next }, { timeoutMs: 60000 }));
    setBusy(false);
    if (!ok) return;
    void qc.invalidateQueries({ queryKey: qk.scheduled(accountId) });
    void qc.invalidateQueries({ queryKey: qk.sessions(accountId) });
    setF({ current: "", next: "", again: "" });
    toast.ok(t("Şifreniz değiştirildi. Diğer cihazlarda yeniden giriş gerekecek."));
  };
  return (
    <Card title={t("Şifre değiştir")}>
      <form
        className="settings-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (passwordReady(f) && !busy) void submit();
        }}
      >
        <input type="password" autoComplete="current-password" aria-label={t("Mevcut şifre")} placeholder={t("Mevcut şifre")} value={f.current} onChange={(e) => setF({ ...f, current: e.target.value })} />
        <input type="password" autoComplete="new-password" aria-label={t("Yeni şifre (en az 10 karakter)")} placeholder={t("Yeni şifre (en az 10 karakter)")} value={f.next} onChange={(e) => setF({ ...f, next: e.target.value })} />
        <input type="password" autoComplete="new-password" aria-label={t("Yeni şifre (tekrar)")} placeholder={t("Yeni şifre (tekrar)")} value={f.again} onChange={(e) => setF({ ...f, again: e.target.value })} />
        <button type="submit" className="primary" disabled={!passwordReady(f) || busy}>
          {t("Şifreyi değiştir")}
        </button>
      </form>
    </Card>
  );
}

function SessionsCard({ accountId }: { accountId: string }) {
  const qc = useQueryClient();
  const q = useQuery({ queryKey: qk.sessions(accountId), queryFn: () => get<{ sessions: Session[] }>(`${accountPath(accountId)}/sessions`) });
  const reload = () => {
    void qc.invalidateQueries({ queryKey: qk.sessions(accountId) });
    void qc.invalidateQueries({ queryKey: qk.scheduled(accountId) });
  };
  const list = q.data?.sessions ?? [];
  const now = Date.now();
  return (
    <Card title={t("Oturum açık cihazlar")}>
      {q.isError && <p className="settings-error">{errorText(q.error)}</p>}
      {!q.data && !q.isError && <Spinner />}
      {list.map((s) => {
        const [text, n] = lastSeenParts(s.lastSeen, now);
        const mobile = s.platform === "android" || s.platform === "ios";
        return (
          <div className="settings-row settings-session" key={s.id} data-session={s.id}>
            <div className="settings-row-text">
              <span className="settings-row-label">
                <span aria-hidden="true">{mobile ? "📱" : "💻"} </span>
                {deviceLabel(s.name, s.platform).map((x) => t(x)).join(" · ")}
                {s.current && <span className="settings-mark">{t("Bu cihaz")}</span>}
              </span>
              <div className="settings-row-hint">
                {t(text, { n })}
                {s.lastIp ? ` · ${s.lastIp}` : ""}
              </div>
            </div>
            {!s.current && (
              <button
                type="button"
                onClick={async () => {
                  if (await act(() => request("DELETE", `${accountPath(accountId)}/sessions/${encodeURIComponent(s.id)}`), t("Oturum kapatıldı"))) reload();
                }}
              >
                {t("Oturumu kapat")}
              </button>
            )}
          </div>
        );
      })}
      {list.length > 1 && (
        <button
          type="button"
          className="danger"
          onClick={async () => {
            const ok = await confirmDialog({
              title: t("Diğer tüm cihazlardan çıkış yapılsın mı?"),
              text: t("Bu hesabın bu bilgisayar dışındaki tüm oturumları kapatılır."),
              confirmLabel: t("Çıkış yap"),
              danger: true,
            });
            if (!ok) return;
            try {
              const r = await request<{ revoked: number }>("POST", `${accountPath(accountId)}/sessions/revoke-others`, {});
              toast.ok(t("{n} oturum kapatıldı", { n: r.revoked }));
              reload();
            } catch (e) {
              toast.error(errorText(e));
            }
          }}
        >
          {t("Diğer tüm cihazlardan çıkış yap")}
        </button>
      )}
    </Card>
  );
}

export default function Security({ accountId }: SectionProps) {
  useLanguage();
  const s = useSettings();
  const email = useShell().acc?.email ?? "";
  return (
    <>
      <Lead>{t("Şifreniz bu bilgisayarda saklanmaz. Oturum anahtarı {store}'nde şifreli durur ve uygulamanın arayüz kodu ona hiç erişemez.", { store: t("Linux Gizli Anahtar Hizmeti") })}</Lead>
      <Card title={t("Koruma")}>
        <Row label={t("Bağlantı kontrolü")} hint={t("Bir bağlantı açılmadan önce zararlı adreslerin herkese açık listelerinde aranır")}>
          <Switch label={t("Bağlantı kontrolü")} checked={s.linkCheck} onChange={(v) => updateSettings({ linkCheck: v })} />
        </Row>
        <Row label={t("Dış gönderen uyarısı")} hint={t("Kuruluşunuz dışından gelen postalarda uyarı şeridi")}>
          <Switch label={t("Dış gönderen uyarısı")} checked={s.externalBanner} onChange={(v) => updateSettings({ externalBanner: v })} />
        </Row>
      </Card>
      <TwoStepCard accountId={accountId} email={email} />
      <PasswordCard accountId={accountId} />
      <SessionsCard accountId={accountId} />
    </>
  );
}
