// The rules section ("Kurallar"): the account's server-side rules in their
// order, each with its summary, a switch, moves up and down, edit and delete;
// and the button of a new rule.

import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText } from "../../../core/api";
import { t } from "../../../core/i18n";
import { confirmDialog, Spinner, toast } from "../../../core/ui";
import { folderLabel, foldersQuery } from "../../../mail";
import { openAdminDialog } from "../../dialogs";
import { ruleSummary, type Filter } from "../../rules/ruleModel";
import { rulesApi, rulesQuery } from "../../rules/rulesApi";
import { Switch } from "../controls";
import type { SectionProps } from "../sections";

const UNSUPPORTED =
  "Bu hesabın posta sunucusu filtre kurallarını desteklemiyor (ör. Windows / MailEnable sunucuları). Kuralları posta sunucunuzun kendi yönetim panelinden ayarlayabilirsiniz; yardım için destek ekibimize yazın.";
export const NOT_WRITABLE =
  "Bu hesapta kural ve yönlendirme oluşturma, barındırma (hosting) hesabınızda kapalı. Açılması için destek ekibimize yazın; açıldıktan sonra çıkış yapıp yeniden girmeniz yeterli.";

export default function Rules({ accountId }: SectionProps) {
  const qc = useQueryClient();
  const q = useQuery(rulesQuery(accountId));
  const folders = useQuery(foldersQuery(accountId));
  const [busy, setBusy] = useState(false);
  if (q.isPending) return <Spinner />;
  if (q.isError) return <p className="settings-error">{errorText(q.error)}</p>;
  const a = q.data;
  if (!a.supported) return <p className="settings-lead">{t(UNSUPPORTED)}</p>;
  const list = a.filters;
  const name = (p: string) => folderLabel(Array.isArray(folders.data) ? folders.data : [], p === "INBOX" ? "inbox" : p);
  const run = async (job: () => Promise<unknown>, ok?: string) => {
    setBusy(true);
    try {
      await job();
      if (ok) toast.ok(ok);
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const swap = (i: number, j: number) => {
    const names = list.map((f) => f.name);
    [names[i], names[j]] = [names[j], names[i]];
    void run(() => rulesApi.order(qc, accountId, names));
  };
  const remove = async (f: Filter) => {
    const ok = await confirmDialog({ title: t("Kural silinsin mi?"), text: f.name, confirmLabel: t("Sil"), danger: true });
    if (ok === true) void run(() => rulesApi.remove(qc, accountId, f.name), t("Kural silindi"));
  };
  const atLimit = a.limits.filters !== null && list.length >= a.limits.filters;
  return (
    <div className="rules-section">
      <p className="settings-lead">
        {t(
          "Gelen postalar sunucuda, sıradaki ilk kuraldan başlayarak kontrol edilir: uyan posta klasöre taşınır, silinir ya da başka adrese yönlendirilir. Kurallar webmail, masaüstü ve mobil uygulamada aynen geçerlidir; uygulama kapalıyken de çalışır.",
        )}
      </p>
      {list.length === 0 && <p className="settings-empty">{t("Henüz kural yok.")}</p>}
      <ol className="rule-list">
        {list.map((f, i) => {
          const editable = f.editable !== false;
          const editTip = !editable ? t("Bu kural cPanel'de oluşturulmuş özel bir kural; burada düzenlenemez") : !a.writable ? t("Bu hesapta kural düzenleme kapalı") : undefined;
          return (
            <li key={f.name} className="rule-item" data-rule={f.name}>
              <div className="rule-text">
                <strong>{f.name}</strong>
                {!f.enabled && <span className="pill">{t("kapalı")}</span>}
                {!editable && <span className="pill">{t("yalnız görüntülenir")}</span>}
                <div className="rule-summary">{ruleSummary(f, name)}</div>
                {f.note && <div className="rule-note">{f.note}</div>}
              </div>
              <div className="rule-buttons">
                <Switch
                  checked={f.enabled}
                  label={t("{name} açık", { name: f.name })}
                  disabled={busy}
                  onChange={(on) => void run(() => rulesApi.state(qc, accountId, f.name, on), on ? t("Kural açıldı") : t("Kural kapatıldı"))}
                />
                <button type="button" aria-label={t("Yukarı taşı")} disabled={busy || i === 0} onClick={() => swap(i, i - 1)}>
                  ↑
                </button>
                <button type="button" aria-label={t("Aşağı taşı")} disabled={busy || i === list.length - 1} onClick={() => swap(i, i + 1)}>
                  ↓
                </button>
                <button type="button" disabled={!!editTip} title={editTip} onClick={() => openAdminDialog({ kind: "ruleEditor", accId: accountId, filter: f, original: f })}>
                  {t("Düzenle")}
                </button>
                <button type="button" className="danger" aria-label={t("{name} kuralını sil", { name: f.name })} disabled={busy} onClick={() => void remove(f)}>
                  {t("Sil")}
                </button>
              </div>
            </li>
          );
        })}
      </ol>
      <div className="rules-foot">
        {a.writable ? (
          <>
            <button type="button" className="primary" disabled={atLimit} onClick={() => openAdminDialog({ kind: "ruleEditor", accId: accountId, filter: null, original: null })}>
              {t("Yeni kural")}
            </button>
            {a.limits.filters !== null && <span className="settings-row-hint">{t("En çok {n} kural", { n: a.limits.filters })}</span>}
          </>
        ) : (
          <p className="settings-lead">{t(NOT_WRITABLE)}</p>
        )}
      </div>
    </div>
  );
}
