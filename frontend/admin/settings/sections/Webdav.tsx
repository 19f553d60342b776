// File store: connecting the user's WebDAV store (the password goes to the
// service, which keeps it encrypted) and removing the connection.

import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { errorText, request } from "../../../core/api";
import { storePath, useStoreConnection } from "../../../core/fileStore";
import { t, useLanguage } from "../../../core/i18n";
import { qk } from "../../../core/query";
import { confirmDialog, Spinner, toast } from "../../../core/ui";
import { act, Card, Lead, Row } from "../controls";
import type { SectionProps } from "../sections";

export default function Webdav({ accountId }: SectionProps) {
  useLanguage();
  const qc = useQueryClient();
  const q = useStoreConnection(accountId);
  const [f, setF] = useState({ url: "", username: "", password: "" });
  const [busy, setBusy] = useState(false);
  const reload = () => void qc.invalidateQueries({ queryKey: qk.webdav(accountId) });
  const ready = f.url.trim() !== "" && f.username.trim() !== "" && f.password !== "";

  const connect = async () => {
    setBusy(true);
    try {
      await request("PUT", storePath(accountId), { url: f.url.trim(), username: f.username.trim(), password: f.password }, { timeoutMs: 60000 });
      setF({ ...f, password: "" });
      toast.ok(t("Depo bağlandı"));
      reload();
    } catch (e) {
      setF({ ...f, password: "" });
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  if (q.isError) return <p className="settings-error">{errorText(q.error)}</p>;
  if (q.data === undefined) return <Spinner />;
  const c = q.data;
  return (
    <>
      <Lead>{t("Kendi WebDAV deponuzu (Nextcloud, ownCloud, cPanel Web Disk vb.) bağlayın: postalardaki ekleri doğrudan depoya kaydedin, yeni postaya depodan dosya ekleyin.")}</Lead>
      {c ? (
        <Card title={t("Bağlı depo")}>
          <Row label={t("Bağlı depo")} hint={`${c.url} · ${c.username}`}>
            <button
              type="button"
              className="danger"
              onClick={async () => {
                if (!(await confirmDialog({ title: t("Depo bağlantısı kaldırılsın mı?"), text: t("Depodaki dosyalarınız silinmez; yalnız Orvane'in bu depoya erişimi kalkar."), confirmLabel: t("Kaldır"), danger: true }))) return;
                if (await act(() => request("DELETE", storePath(accountId)))) reload();
              }}
            >
              {t("Kaldır")}
            </button>
          </Row>
        </Card>
      ) : (
        <Card title={t("Dosya deposu")}>
          <form
            className="settings-form"
            onSubmit={(e) => {
              e.preventDefault();
              if (ready && !busy) void connect();
            }}
          >
            <input aria-label={t("Depo adresi (WebDAV)")} placeholder="https://depo.ornek.com/remote.php/dav/files/ad/" value={f.url} onChange={(e) => setF({ ...f, url: e.target.value })} />
            <input aria-label={t("Kullanıcı adı")} placeholder={t("Kullanıcı adı")} value={f.username} onChange={(e) => setF({ ...f, username: e.target.value })} />
            <input type="password" aria-label={t("Şifre / uygulama şifresi")} placeholder={t("Şifre / uygulama şifresi")} value={f.password} onChange={(e) => setF({ ...f, password: e.target.value })} />
            <p className="settings-row-hint">
              {t("Depo hesabınızın şifresi yerine bir uygulama şifresi ya da Web Disk hesabı kullanmanız önerilir. Şifre hizmette şifreli saklanır; yalnız https adresleri kabul edilir.")}
            </p>
            <button type="submit" className="primary" disabled={!ready || busy}>
              {busy ? t("Bağlantı deneniyor…") : t("Bağlan")}
            </button>
          </form>
        </Card>
      )}
    </>
  );
}
