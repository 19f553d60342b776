// Mailbox: the vacation responder and the forwarding addresses, both kept in
// the service.

import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText, get, request } from "../../../core/api";
import { serverNow } from "../../../core/clock";
import { useDatePrefs } from "../../../core/datetime";
import { t, useLanguage } from "../../../core/i18n";
import { qk } from "../../../core/query";
import { useShell } from "../../../core/shell";
import { confirmDialog, Spinner } from "../../../core/ui";
import { act, Card, Row, Switch } from "../controls";
import { autoReplyBody, dateInZone, type AutoReplyForm } from "../mailboxModel";
import type { SectionProps } from "../sections";

interface Manage {
  supported: boolean;
  autoreply?: { enabled: boolean; subject: string; body: string; start: number | null; stop: number | null };
  forwards?: string[];
  forwardsBlocked?: boolean;
}

function AutoReplyCard({ accountId, data, reload }: { accountId: string; data: Manage; reload: () => void }) {
  const zone = useDatePrefs().timeZone;
  const acc = useShell().acc;
  const a = data.autoreply;
  const [f, setF] = useState<AutoReplyForm>({
    enabled: !!a?.enabled,
    subject: a?.subject || t("Otomatik yanıt"),
    body: a?.body ?? "",
    stop: a?.stop ? dateInZone(a.stop, zone) : "",
  });
  const save = async () => {
    const ok = await act(
      () => request("PUT", `/v1/accounts/${encodeURIComponent(accountId)}/autoreply`, autoReplyBody(f, acc?.displayName ?? "", serverNow(), zone)),
      f.enabled ? t("Otomatik yanıt açıldı") : t("Otomatik yanıt kapatıldı"),
    );
    if (ok) reload();
  };
  return (
    <Card title={t("Otomatik yanıt")}>
      <Row label={t("Otomatik yanıt")}>
        <Switch label={t("Otomatik yanıt")} checked={f.enabled} onChange={(v) => setF({ ...f, enabled: v })} />
      </Row>
      <form
        className="settings-form wide"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <input aria-label={t("Konu")} value={f.subject} onChange={(e) => setF({ ...f, subject: e.target.value })} />
        <textarea aria-label={t("Mesaj")} rows={4} placeholder={t("Merhaba, … tarihine kadar izindeyim.")} value={f.body} onChange={(e) => setF({ ...f, body: e.target.value })} />
        <label className="field">
          <span>{t("Bitiş tarihi (isteğe bağlı)")}</span>
          <input type="date" value={f.stop} onChange={(e) => setF({ ...f, stop: e.target.value })} />
        </label>
        <button type="submit" className="primary">
          {t("Kaydet")}
        </button>
      </form>
    </Card>
  );
}

function ForwardCard({ accountId, data, reload }: { accountId: string; data: Manage; reload: () => void }) {
  const [to, setTo] = useState("");
  const [password, setPassword] = useState("");
  const base = `/v1/accounts/${encodeURIComponent(accountId)}/forwards`;
  const add = async () => {
    if (await act(() => request("POST", base, { to: to.trim(), password }), t("Yönlendirme eklendi"))) {
      setTo("");
      setPassword("");
      reload();
    }
  };
  return (
    <Card title={t("Yönlendirme")}>
      {(data.forwards ?? []).map((address) => (
        <Row key={address} label={address}>
          <button
            type="button"
            onClick={async () => {
              if (!(await confirmDialog({ title: t("Yönlendirme kaldırılsın mı?"), text: address, confirmLabel: t("Kaldır"), danger: true }))) return;
              if (await act(() => request("DELETE", `${base}?to=${encodeURIComponent(address)}`), t("Yönlendirme kaldırıldı"))) reload();
            }}
          >
            {t("Kaldır")}
          </button>
        </Row>
      ))}
      {data.forwardsBlocked ? (
        <p className="settings-warning">
          {t("Bu hesapta kural ve yönlendirme oluşturma, barındırma (hosting) hesabınızda kapalı. Açılması için destek ekibimize yazın; açıldıktan sonra çıkış yapıp yeniden girmeniz yeterli.")}
        </p>
      ) : (
        <form
          className="settings-form"
          onSubmit={(e) => {
            e.preventDefault();
            if (to.trim() && password) void add();
          }}
        >
          <input aria-label={t("Yönlendirme adresi")} placeholder="ad@ornek.com" value={to} onChange={(e) => setTo(e.target.value)} />
          <input type="password" aria-label={t("Mevcut şifreniz")} placeholder={t("Mevcut şifreniz")} value={password} onChange={(e) => setPassword(e.target.value)} />
          <button type="submit" className="primary" disabled={!to.trim() || !password}>
            {t("Ekle")}
          </button>
          <p className="settings-row-hint">{t("Yönlendirme eklemek için mevcut şifreniz gerekir; en çok 3 yönlendirme eklenebilir.")}</p>
        </form>
      )}
    </Card>
  );
}

export default function Mailbox({ accountId }: SectionProps) {
  useLanguage();
  const qc = useQueryClient();
  const q = useQuery({
    queryKey: qk.manage(accountId),
    queryFn: () => get<Manage>(`/v1/accounts/${encodeURIComponent(accountId)}/manage`, { timeoutMs: 60000 }),
    staleTime: 60000,
    retry: false,
  });
  const reload = () => void qc.invalidateQueries({ queryKey: qk.manage(accountId) });
  if (q.isError) return <p className="settings-error">{errorText(q.error)}</p>;
  if (!q.data) return <Spinner />;
  if (!q.data.supported)
    return <p>{t("Bu hesabın sunucusu otomatik yanıt ve yönlendirme yönetimini desteklemiyor. Webmail üzerinden ayarlayabilirsiniz.")}</p>;
  return (
    <>
      <AutoReplyCard accountId={accountId} data={q.data} reload={reload} />
      <ForwardCard accountId={accountId} data={q.data} reload={reload} />
    </>
  );
}
