// A calendar invitation in a message: a card for answering it (the answer goes
// to the organiser as a reply), for putting the event into the service
// calendar or the computer's calendar program, and for a cancelled event, for
// marking or removing it in the calendar. An answer received to the user's own
// invitation shows as a banner instead.

import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText, get, queryString, request } from "../core/api";
import { openIcs } from "../core/files";
import { t } from "../core/i18n";
import { qk } from "../core/query";
import { useShell } from "../core/shell";
import { runBusy, toast } from "../core/ui";
import {
  calendarDay,
  dateBadge,
  icsFile,
  inviteOf,
  isReply,
  myReplyText,
  replierStatusText,
  whenLine,
  type Invite,
  type ReplyStatus,
} from "./attachmentModel";
import type { PaneContext } from "./extensions";
import { accPath, type Detail } from "./queries";

interface CalEvent {
  start?: string;
  status?: string;
}

const ANSWERS: { status: ReplyStatus; label: string }[] = [
  { status: "accepted", label: "Evet" },
  { status: "tentative", label: "Belki" },
  { status: "declined", label: "Hayır" },
];

export function InviteCard({ ctx }: { ctx: PaneContext }) {
  const inv = inviteOf(ctx.detail.invite);
  if (!inv) return null;
  if (isReply(inv)) {
    const who = inv.replier?.name || inv.replier?.email || "";
    return (
      <div className="banner invite-answer" role="note">
        <strong>{who}</strong> {t("davete yanıt verdi:")} {replierStatusText(inv.replier?.status)}
      </div>
    );
  }
  return <Card ctx={ctx} inv={inv} />;
}

function Card({ ctx, inv }: { ctx: PaneContext; inv: Invite }) {
  const { account, folder, uid } = ctx;
  const qc = useQueryClient();
  const shell = useShell();
  const [sending, setSending] = useState(false);
  const [busy, setBusy] = useState(false);
  const eventUid = inv.uid ?? "";
  const lookup = useQuery({
    queryKey: qk.calByUid(account, eventUid),
    queryFn: () => get<{ event?: CalEvent | null }>(`${accPath(account)}/calendar/by-uid${queryString({ uid: eventUid })}`),
    // An answer to the user's own invitation is not looked up, even without the replier.
    enabled: !!eventUid && (inv.method ?? "").toUpperCase() !== "REPLY",
  });
  const event = lookup.data?.event ?? null;
  const reloadCalendar = () => qc.invalidateQueries({ queryKey: qk.calendar(account) });
  const showInCalendar = () => shell.setView({ kind: "calendar", date: calendarDay(event?.start ?? inv.start) ?? undefined });

  const answer = async (status: ReplyStatus) => {
    const hadEvent = !!event;
    setSending(true);
    try {
      const r = await request<{ status?: ReplyStatus; to?: string }>("POST", `${accPath(account)}/invite-reply`, { folder, uid, status }, { timeoutMs: 60000 });
      const now = r?.status ?? status;
      qc.setQueryData<Detail>(qk.message(account, folder, uid), (d) =>
        d && inviteOf(d.invite) ? { ...d, invite: { ...inviteOf(d.invite), myReply: now } } : d,
      );
      toast.ok(t("Yanıtınız {to} adresine gönderildi", { to: r?.to ?? inv.organizer?.email ?? "" }));
      // A refusal of an event the calendar does not hold leaves the calendar alone.
      if (status === "declined" && !hadEvent) return;
      try {
        await request("POST", `${accPath(account)}/calendar/from-invite`, { folder, uid, status });
        await reloadCalendar();
        if (!hadEvent && status !== "declined") toast.ok(t("Etkinlik takviminize eklendi"));
      } catch (e) {
        toast.error(t("Takvime eklenemedi: {err}", { err: errorText(e) }));
      }
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setSending(false);
    }
  };

  const step = (fn: () => Promise<void>) => runBusy(setBusy, fn);

  const addToCalendar = () =>
    step(async () => {
      await request("POST", `${accPath(account)}/calendar/from-invite`, { folder, uid });
      await reloadCalendar();
      toast.ok(t("Takviminize eklendi"), { action: { label: t("Göster"), run: showInCalendar } });
    });

  const cancelInCalendar = (mode: "mark" | "delete") =>
    step(async () => {
      await request("POST", `${accPath(account)}/calendar/invite-cancel`, { folder, uid, mode });
      await reloadCalendar();
      toast.ok(mode === "mark" ? t("Takviminizde iptal edildi olarak işaretlendi") : t("Etkinlik takviminizden kaldırıldı"));
    });

  const openOnComputer = () => {
    const content = icsFile(inv);
    if (!content) {
      toast.error(t("Etkinlik zamanı okunamadı"));
      return;
    }
    openIcs(content).catch((e) => toast.error(errorText(e)));
  };

  const badge = dateBadge(inv);
  const who = inv.organizer?.name || inv.organizer?.email || "";
  const eventCancelled = (event?.status ?? "").toLowerCase() === "cancelled";
  return (
    <section className={`invite-card${inv.cancelled ? " cancelled" : ""}`} aria-label={t("Davet")}>
      <div className="invite-date" aria-hidden="true">
        <span className="invite-month">{badge?.month ?? ""}</span>
        <span className="invite-day">{badge?.day ?? ""}</span>
      </div>
      <div className="invite-body">
        <strong className="invite-summary">{inv.cancelled ? <s>{inv.summary || t("Etkinlik")}</s> : inv.summary || t("Etkinlik")}</strong>
        <div className="invite-when">{whenLine(inv)}</div>
        {(who || inv.recurring) && (
          <div className="invite-organizer">
            {who && t("Düzenleyen: {x}", { x: who })}
            {inv.recurring && ` · ${t("Tekrarlanan etkinlik")}`}
          </div>
        )}
        {inv.cancelled ? (
          <div className="invite-actions">
            <span className="invite-question">{t("Bu etkinlik iptal edildi")}</span>
            {event && !eventCancelled && (
              <button type="button" disabled={busy} onClick={() => void cancelInCalendar("mark")}>
                {t("Takvimde iptal olarak işaretle")}
              </button>
            )}
            {event && (
              <button type="button" className="danger" disabled={busy} onClick={() => void cancelInCalendar("delete")}>
                {t("Takvimden kaldır")}
              </button>
            )}
          </div>
        ) : (
          <div className="invite-actions">
            <span className="invite-question">{inv.myReply ? myReplyText(inv.myReply) : t("Katılacak mısınız?")}</span>
            {ANSWERS.map((a) => (
              <button
                key={a.status}
                type="button"
                className={inv.myReply === a.status ? "primary" : ""}
                aria-pressed={inv.myReply === a.status}
                disabled={sending}
                onClick={() => void answer(a.status)}
              >
                {t(a.label)}
              </button>
            ))}
            {event ? (
              <button type="button" onClick={showInCalendar}>
                {t("Takvimde göster")}
              </button>
            ) : (
              <button type="button" disabled={busy || lookup.isLoading} onClick={() => void addToCalendar()}>
                {t("Takvime ekle")}
              </button>
            )}
            <button
              type="button"
              className="icon-button"
              title={t("Bilgisayarın takvim uygulamasında aç (.ics)")}
              aria-label={t("Bilgisayarın takvim uygulamasında aç (.ics)")}
              onClick={openOnComputer}
            >
              📅
            </button>
          </div>
        )}
      </div>
    </section>
  );
}
