// Notifications: desktop notifications of new mail (local), the VIP-only
// choice (kept in the service) and the reports on the mail the user sends.

import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { errorText, request } from "../../../core/api";
import { t, useLanguage } from "../../../core/i18n";
import { notify } from "../../../core/notify";
import { userPrefsPath } from "../../../core/prefsSync";
import { qk } from "../../../core/query";
import { updateSettings, useSettings, type Settings } from "../../../core/settings";
import { useShell } from "../../../core/shell";
import { toast } from "../../../core/ui";
import { act, Card, Lead, Row, Select, Switch } from "../controls";
import type { SectionProps } from "../sections";

export const SOUNDS: { value: string; label: string }[] = [
  { value: "Mail", label: "Posta" },
  { value: "IM", label: "Anlık ileti" },
  { value: "Reminder", label: "Hatırlatıcı" },
  { value: "SMS", label: "Kısa mesaj" },
  { value: "Default", label: "Sistem varsayılanı" },
  { value: "silent", label: "Sessiz" },
];

async function testNote(body: string) {
  try {
    await notify("Orvane", body);
  } catch {
    toast.error(t("Bildirim gösterilemedi"));
  }
}

type SentKey = "notifyFailed" | "notifyRead" | "notifyDelayed" | "hideReceipts";

export default function Notify({ accountId }: SectionProps) {
  useLanguage();
  const s = useSettings();
  const qc = useQueryClient();
  const acc = useShell().acc;
  const [tidying, setTidying] = useState(false);
  const base = `/v1/accounts/${encodeURIComponent(accountId)}`;

  const setSent = async (key: SentKey, v: boolean) => {
    updateSettings({ [key]: v } as Partial<Settings>);
    request("PUT", userPrefsPath(accountId), { ui: { [key]: v } }).catch(() => undefined);
    void qc.invalidateQueries({ queryKey: qk.sentAlerts(accountId) });
    if (key !== "hideReceipts" || !v) return;
    setTidying(true);
    try {
      const r = await request<{ moved: number }>("POST", `${base}/receipts/tidy`, undefined, { timeoutMs: 120000 });
      toast.ok(r.moved ? t("{n} okundu bildirimi \"Okundu bilgileri\" klasörüne taşındı", { n: r.moved }) : t("Gelen kutusunda taşınacak okundu bildirimi yok"));
      void qc.invalidateQueries({ queryKey: qk.account(accountId) });
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setTidying(false);
    }
  };

  return (
    <>
      <Lead>{t("Yeni posta geldiğinde masaüstü bildirimi gösterilir; bildirime tıklayınca posta açılır. Uygulama sistem tepsisindeyken de çalışır.")}</Lead>
      <Card title={t("Bildirimler")}>
        <Row label={t("Masaüstü bildirimleri")}>
          <Switch label={t("Bildirimler")} checked={s.notifications} onChange={(v) => updateSettings({ notifications: v })} />
        </Row>
        <Row label={t("Bildirimde içerik önizlemesi")} hint={t("Kapalıyken yalnız 'Yeni posta' yazar (ekranınızı başkaları görebiliyorsa)")}>
          <Switch label={t("Önizleme")} checked={s.notifyPreview} onChange={(v) => updateSettings({ notifyPreview: v })} />
        </Row>
        <Row label={t("Görev çubuğunda okunmamış sayısı")}>
          <Switch label={t("Okunmamış sayısı")} checked={s.unreadBadge} onChange={(v) => updateSettings({ unreadBadge: v })} />
        </Row>
        <Row label={t("Yalnız VIP gönderenler")} hint={t("{email} için; diğer postalar sessizce gelir. Mobil uygulamada da geçerlidir.", { email: acc?.email ?? "" })}>
          <Switch
            label={t("Yalnız VIP")}
            checked={!!acc?.vipOnly}
            onChange={async (v) => {
              if (await act(() => request("PATCH", base, { vipOnly: v }))) void qc.invalidateQueries({ queryKey: qk.accounts() });
            }}
          />
        </Row>
        <Row label={t("Bildirim sesi")}>
          <span className="settings-inline">
            <Select label={t("Bildirim sesi")} value={s.notifySound} onChange={(v) => updateSettings({ notifySound: v })} options={SOUNDS.map((x) => ({ value: x.value, label: t(x.label) }))} />
            <button type="button" onClick={() => void testNote(t("Seçtiğiniz bildirim sesi"))}>
              {t("Dinle")}
            </button>
          </span>
        </Row>
        <Row label={t("Kontrol sıklığı")}>
          <Select
            label={t("Kontrol sıklığı")}
            value={s.pollSeconds}
            onChange={(v) => updateSettings({ pollSeconds: v })}
            options={[
              { value: 60, label: t("Dakikada bir") },
              { value: 120, label: t("2 dakikada bir") },
              { value: 300, label: t("5 dakikada bir") },
            ]}
          />
        </Row>
        <Row label={t("Test bildirimi")} hint={t("Bildirime tıklayınca ilgili posta açılır")}>
          <button type="button" onClick={() => void testNote(t("Bildirimler çalışıyor ✓"))}>
            {t("Gönder")}
          </button>
        </Row>
      </Card>
      <Card title={t("Gönderdiğim postalar")}>
        <Row label={t("Postam iletilemediğinde haber ver")}>
          <Switch label={t("İletilemeyince haber ver")} checked={s.notifyFailed} onChange={(v) => void setSent("notifyFailed", v)} />
        </Row>
        <Row label={t("Postam okunduğunda haber ver")}>
          <Switch label={t("Okununca haber ver")} checked={s.notifyRead} onChange={(v) => void setSent("notifyRead", v)} />
        </Row>
        <Row label={t("Teslim 1 saatten uzun gecikirse haber ver")}>
          <Switch label={t("Gecikince haber ver")} checked={s.notifyDelayed} onChange={(v) => void setSent("notifyDelayed", v)} />
        </Row>
        <Row label={t("Okundu bildirimi postalarını gizle")}>
          <Switch label={t("Okundu postalarını gizle")} checked={s.hideReceipts} disabled={tidying} onChange={(v) => void setSent("hideReceipts", v)} />
        </Row>
      </Card>
    </>
  );
}
