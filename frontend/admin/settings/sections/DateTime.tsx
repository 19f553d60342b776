// Date and time: the account's date and time format (kept in the service and
// the same in every program of the account).

import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { request } from "../../../core/api";
import { DateTimeEditor } from "../../../core/DateTimeEditor";
import { normaliseDatePrefs, type DatePrefs } from "../../../core/datetime";
import { t, useLanguage } from "../../../core/i18n";
import { userPrefsPath, userPrefsQuery, type UserPrefs } from "../../../core/prefsSync";
import { qk } from "../../../core/query";
import { useShell } from "../../../core/shell";
import { Spinner } from "../../../core/ui";
import { act, Lead } from "../controls";
import type { SectionProps } from "../sections";

export default function DateTime({ accountId }: SectionProps) {
  useLanguage();
  const qc = useQueryClient();
  const email = useShell().acc?.email ?? "";
  const q = useQuery(userPrefsQuery(accountId));
  const [copy, setCopy] = useState<DatePrefs | null>(null);
  if (!q.data) return <Spinner />;
  const stored = normaliseDatePrefs(q.data.dateTime);
  const value = copy ?? stored;
  const changed = JSON.stringify(value) !== JSON.stringify(stored);
  const save = async () => {
    let full: UserPrefs | undefined;
    const ok = await act(async () => {
      full = await request<UserPrefs>("PUT", userPrefsPath(accountId), { dateTime: value });
    }, t("Kaydedildi"));
    if (ok && full) {
      qc.setQueryData(qk.userPrefs(accountId), full);
      setCopy(null);
    }
  };
  return (
    <>
      <Lead>{t("{email} hesabına bağlıdır: webmail, masaüstü ve mobil uygulamada aynı biçim kullanılır. Arayüz dili Türkçedir.", { email })}</Lead>
      <div className="settings-card">
        <DateTimeEditor value={value} onChange={setCopy} />
        <div className="settings-actions">
          <button type="button" className="primary" disabled={!changed} onClick={() => void save()}>
            {t("Kaydet")}
          </button>
        </div>
      </div>
    </>
  );
}
