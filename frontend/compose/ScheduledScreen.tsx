// The "Zamanlanmış" screen: the account's scheduled sends, follow-up
// reminders and snoozed messages, held sends first, with cancelling,
// approving a held send and changing a send's time.

import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText, request } from "../core/api";
import { serverNow, useClockOffset } from "../core/clock";
import { formatNearFuture, getDatePrefs, useDatePrefs } from "../core/datetime";
import { t } from "../core/i18n";
import { qk } from "../core/query";
import { cancelScheduledItem, scheduledQuery, sortScheduled, type ScheduledItem, type ScheduledKind } from "../core/scheduled";
import { useShell } from "../core/shell";
import { confirmDialog, FormDialog, Spinner, toast } from "../core/ui";
import { fieldValue, newTimeAllowed, pickerInstant } from "./schedule";
import "./schedule.css";

const KIND_TEXT: Record<ScheduledKind, string> = {
  send: "Zamanlı gönderim",
  followup: "Yanıt gelmezse hatırlat",
  snooze: "Ertelenen posta",
};
const KIND_ICON: Record<ScheduledKind, string> = { send: "➤", followup: "⏰", snooze: "◔" };

const CANCEL_TITLE: Record<ScheduledKind, string> = {
  send: "Zamanlı gönderim iptal edilsin mi?",
  snooze: "Erteleme iptal edilsin mi?",
  followup: "Hatırlatma iptal edilsin mi?",
};
const CANCEL_TEXT: Partial<Record<ScheduledKind, string>> = {
  send: "Posta gönderilmez ve silinir.",
  snooze: "Posta hemen gelen kutusuna döner.",
};

const itemPath = (account: string, id: string) => `/v1/accounts/${encodeURIComponent(account)}/scheduled/${encodeURIComponent(id)}`;

export function ScheduledScreen() {
  const shell = useShell();
  const account = shell.acc?.id ?? "";
  const qc = useQueryClient();
  useDatePrefs();
  useClockOffset();
  const q = useQuery({ ...scheduledQuery(account), enabled: !!account });
  const [moving, setMoving] = useState<ScheduledItem | null>(null);
  const items = sortScheduled(q.data ?? []);
  const held = items.filter((i) => i.held).length;

  const refresh = () => {
    void qc.invalidateQueries({ queryKey: qk.scheduled(account) });
    void qc.invalidateQueries({ queryKey: [...qk.account(account), "list"] });
    void qc.invalidateQueries({ queryKey: qk.folders(account) });
  };

  const cancel = async (it: ScheduledItem) => {
    const text = CANCEL_TEXT[it.kind];
    const ok = await confirmDialog({
      title: t(CANCEL_TITLE[it.kind]),
      text: text ? t(text) : undefined,
      confirmLabel: t("İptal et"),
      danger: it.kind === "send",
    });
    if (ok !== true) return;
    try {
      await cancelScheduledItem(account, it);
      toast.ok(t("İptal edildi"));
      refresh();
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  const approve = async (it: ScheduledItem) => {
    const ok = await confirmDialog({
      title: t("Bu posta gönderilsin mi?"),
      text: t("Bu postayı siz planladıysanız gönderebilirsiniz. Tanımıyorsanız iptal edin ve şifrenizi değiştirin."),
      confirmLabel: t("Gönder"),
    });
    if (ok !== true) return;
    try {
      await request("POST", `${itemPath(account, it.id)}/approve`);
      toast.ok(t("Onaylandı, zamanı gelince gönderilecek"));
      refresh();
    } catch (e) {
      toast.error(errorText(e));
    }
  };

  let body: React.ReactNode;
  if (q.isPending) body = <Spinner />;
  else if (q.error)
    body = (
      <div className="list-state" role="alert">
        <strong>{t("Yüklenemedi")}</strong>
        <p>{errorText(q.error)}</p>
      </div>
    );
  else if (!items.length)
    body = (
      <div className="list-state" data-empty="1">
        <strong>{t("Zamanlanmış bir şey yok")}</strong>
        <p>{t("Yazma penceresinde Gönder düğmesinin yanındaki oktan zamanlı gönderim yapabilirsiniz.")}</p>
      </div>
    );
  else
    body = (
      <ul className="scheduled-list">
        {items.map((it) => (
          <li key={it.id} className={`scheduled-row${it.held ? " held" : ""}`} data-item={it.id} data-kind={it.kind}>
            <span className="scheduled-icon" aria-hidden="true">
              {KIND_ICON[it.kind]}
            </span>
            <div className="scheduled-text">
              <strong className="scheduled-subject">{it.subject || t("(konu yok)")}</strong>
              <span className="scheduled-meta">
                {t(KIND_TEXT[it.kind])}
                {it.to.length > 0 && ` · ${t("Kime: {x}", { x: it.to.join(", ") })}`}
              </span>
            </div>
            {it.held ? (
              <span className="pill pill-warn">{t("Onay bekliyor")}</span>
            ) : (
              <span className="scheduled-due">{formatNearFuture(new Date(it.dueAt), new Date(serverNow()))}</span>
            )}
            <div className="scheduled-buttons">
              {it.held && (
                <button type="button" className="primary" onClick={() => void approve(it)}>
                  {t("Gönder")}
                </button>
              )}
              {it.kind === "send" && !it.held && (
                <button type="button" onClick={() => setMoving(it)}>
                  {t("Zamanı değiştir")}
                </button>
              )}
              <button type="button" onClick={() => void cancel(it)}>
                {t("İptal")}
              </button>
            </div>
          </li>
        ))}
      </ul>
    );

  return (
    <section className="scheduled-screen" data-screen="scheduled" aria-label={t("Zamanlanmış")}>
      <h2 className="screen-title">{t("Zamanlanmış")}</h2>
      <p className="screen-lead">{t("Zamanlı gönderimleriniz, yanıt hatırlatmalarınız ve ertelediğiniz postalar.")}</p>
      {held > 0 && (
        <div className="banner banner-warn scheduled-held" role="alert">
          <strong>{t("{n} planlı posta onayınızı bekliyor", { n: held })}</strong>{" "}
          {t(
            "Bu postalar, kapattığınız bir oturumdan (ya da şifre değiştirmeden önce başka bir cihazdan) planlandı. Güvenliğiniz için siz onaylamadan gönderilmez. Tanımadığınız bir posta varsa iptal edin ve şifrenizi değiştirin.",
          )}
        </div>
      )}
      {body}
      {moving && <NewTimeDialog account={account} item={moving} onDone={refresh} onClose={() => setMoving(null)} />}
    </section>
  );
}

function NewTimeDialog({ account, item, onDone, onClose }: { account: string; item: ScheduledItem; onDone: () => void; onClose: () => void }) {
  const zone = getDatePrefs().timeZone;
  const [value, setValue] = useState(() => fieldValue(item.dueAt, zone));
  const [busy, setBusy] = useState(false);
  const at = pickerInstant(value, zone);
  const ok = newTimeAllowed(at, serverNow());
  const save = async () => {
    setBusy(true);
    try {
      await request("PATCH", itemPath(account, item.id), { sendAt: at });
      toast.ok(t("Zaman güncellendi"));
      onDone();
      onClose();
    } catch (e) {
      toast.error(errorText(e));
      setBusy(false);
    }
  };
  return (
    <FormDialog title={t("Yeni gönderim zamanı")} submitLabel={t("Kaydet")} canSubmit={ok && !busy} onSubmit={() => void save()} onClose={onClose}>
      <label className="field">
        <span>{t("Gönderim zamanı")}</span>
        <input type="datetime-local" aria-label={t("Gönderim zamanı")} value={value} onChange={(e) => setValue(e.target.value)} autoFocus />
      </label>
    </FormDialog>
  );
}
