// Accounts: the signed-in accounts, making another one active, and the
// sender name of the selected account (kept in the service).

import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { request } from "../../../core/api";
import { initialOf } from "../../../core/accounts";
import { t, useLanguage } from "../../../core/i18n";
import { qk } from "../../../core/query";
import { useShell } from "../../../core/shell";
import { identitiesKey } from "../../../core/useIdentities";
import { act, Card } from "../controls";
import type { SectionProps } from "../sections";

export default function Accounts({ accountId }: SectionProps) {
  useLanguage();
  const shell = useShell();
  const qc = useQueryClient();
  const [selected, setSelected] = useState(accountId);
  const acc = shell.accounts.find((a) => a.id === selected) ?? shell.acc;
  const [name, setName] = useState<string | null>(null);
  const value = name ?? acc?.displayName ?? "";
  const canSave = !!acc && value.trim() !== "" && value.trim() !== (acc.displayName ?? "");

  const save = async () => {
    if (!acc || !canSave) return;
    const ok = await act(() => request("PATCH", `/v1/accounts/${encodeURIComponent(acc.id)}`, { displayName: value.trim() }), t("Gönderen adı kaydedildi"));
    if (!ok) return;
    setName(null);
    await qc.invalidateQueries({ queryKey: qk.accounts() });
    void qc.invalidateQueries({ queryKey: identitiesKey(acc.id) });
  };

  return (
    <>
      <Card title={t("Hesaplar")}>
        <ul className="settings-accounts">
          {shell.accounts.map((a) => (
            <li
              key={a.id}
              tabIndex={0}
              className={a.id === acc?.id ? "on" : ""}
              aria-current={a.id === acc?.id ? "true" : undefined}
              onClick={() => (setSelected(a.id), setName(null))}
              onKeyDown={(e) => {
                if (e.key === "Enter" || e.key === " ") {
                  e.preventDefault();
                  setSelected(a.id);
                  setName(null);
                }
              }}
            >
              <span className="avatar" aria-hidden="true">
                {initialOf(a.displayName ?? "", a.email)}
              </span>
              <span className="settings-account-text">
                <strong>
                  {a.email}
                  {a.id === shell.acc?.id && <span className="settings-mark">{t("Etkin")}</span>}
                  {a.needsReauth && <span className="settings-mark warn">{t("Yeniden giriş gerekli")}</span>}
                </strong>
                <span>{a.displayName || t("Gönderen adı yok")}</span>
              </span>
              {a.id !== shell.acc?.id && (
                <button
                  type="button"
                  onClick={(e) => {
                    e.stopPropagation();
                    shell.setAccount(a.id);
                  }}
                >
                  {t("Etkin yap")}
                </button>
              )}
            </li>
          ))}
        </ul>
      </Card>
      {acc && (
        <Card title={t("Gönderen adı")}>
          <form
            className="settings-inline"
            onSubmit={(e) => {
              e.preventDefault();
              void save();
            }}
          >
            <input aria-label={t("Gönderen adı")} maxLength={100} placeholder={t("Ad Soyad")} value={value} onChange={(e) => setName(e.target.value)} />
            <button type="submit" className="primary" disabled={!canSave}>
              {t("Kaydet")}
            </button>
          </form>
        </Card>
      )}
    </>
  );
}
