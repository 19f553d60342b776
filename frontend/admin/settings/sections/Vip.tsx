// The VIP senders section: the account's VIP list (addresses and whole
// domains written "@domain"), adding and removing entries, and whether only
// VIP senders raise notifications.

import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { accountPath, errorText, get, request } from "../../../core/api";
import { t } from "../../../core/i18n";
import { qk } from "../../../core/query";
import { useShell } from "../../../core/shell";
import { toast } from "../../../core/ui";
import { Card, Row, Switch } from "../controls";
import type { SectionProps } from "../sections";
import "./vip.css";

const VIP_ENTRY = /^([^\s@]+@[^\s@]+\.[^\s@]+|@[^\s@]+\.[^\s@]+)$/;

/** The entry as the service stores it, or null when it is neither an address nor "@domain". */
export function vipEntry(text: string): string | null {
  const e = text.trim().toLowerCase();
  return VIP_ENTRY.test(e) ? e : null;
}

export default function Vip({ accountId }: SectionProps) {
  const qc = useQueryClient();
  const list = useQuery({
    queryKey: qk.vip(accountId),
    queryFn: () => get<{ vip?: string[] }>(`${accountPath(accountId)}/vip`),
  });
  const acc = useShell().accounts.find((a) => a.id === accountId);
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const entries = Array.isArray(list.data?.vip) ? list.data!.vip.filter((x) => typeof x === "string") : [];
  const entry = vipEntry(text);

  const reload = () => qc.invalidateQueries({ queryKey: qk.vip(accountId) });
  const add = async () => {
    if (!entry || busy) return;
    setBusy(true);
    try {
      await request("POST", `${accountPath(accountId)}/vip`, { address: entry });
      setText("");
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
      void reload();
    }
  };
  const remove = async (e: string) => {
    try {
      await request("DELETE", `${accountPath(accountId)}/vip?address=${encodeURIComponent(e)}`);
    } catch (err) {
      toast.error(errorText(err));
    } finally {
      void reload();
    }
  };
  const setVipOnly = async (on: boolean) => {
    try {
      await request("PATCH", accountPath(accountId), { vipOnly: on });
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      void qc.invalidateQueries({ queryKey: qk.accounts() });
    }
  };

  return (
    <div className="settings-section" data-section="vip">
      <p className="settings-lead">{t("VIP gönderenlerden gelen postalar VIP görünümünde toplanır ve listede işaretlenir.")}</p>
      <Card title={t("VIP gönderenler")}>
        {list.isPending ? null : list.error ? (
          <p className="form-error">{errorText(list.error)}</p>
        ) : entries.length === 0 ? (
          <p className="settings-row-hint">{t("Henüz VIP gönderen yok")}</p>
        ) : (
          <ul className="vip-list">
            {entries.map((e) => (
              <li key={e} className="settings-row">
                <div className="settings-row-text">
                  <span className="settings-row-label">{e}</span>
                  <div className="settings-row-hint">{e.startsWith("@") ? t("Tüm alan adı") : t("Adres")}</div>
                </div>
                <div className="settings-row-control">
                  <button type="button" onClick={() => void remove(e)} aria-label={`${t("Kaldır")} ${e}`}>
                    {t("Kaldır")}
                  </button>
                </div>
              </li>
            ))}
          </ul>
        )}
        <form
          className="vip-add"
          onSubmit={(ev) => {
            ev.preventDefault();
            void add();
          }}
        >
          <input
            aria-label={t("VIP adresi")}
            placeholder={t("ornek@firma.com ya da @firma.com")}
            value={text}
            onChange={(ev) => setText(ev.target.value)}
          />
          <button type="submit" className="primary" disabled={!entry || busy}>
            {t("Ekle")}
          </button>
        </form>
      </Card>
      {acc && (
        <Card title={t("Bildirimler")}>
          <Row
            label={t("Yalnız VIP gönderenler")}
            hint={t("{email} için; diğer postalar sessizce gelir. Mobil uygulamada da geçerlidir.", { email: acc.email })}
          >
            <Switch checked={!!acc.vipOnly} onChange={(v) => void setVipOnly(v)} label={t("Yalnız VIP")} />
          </Row>
        </Card>
      )}
    </div>
  );
}
