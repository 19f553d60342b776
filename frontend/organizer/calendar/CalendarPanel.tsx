// The calendars panel: a month picker, own calendars and subscriptions with their menus,
// and the dialogs for a calendar's name and colour, subscribing, and importing a file.

import { useRef, useState, type RefObject } from "react";
import { errorText } from "../../core/api";
import { saveText } from "../../core/files";
import { t } from "../../core/i18n";
import { confirmDialog, FormDialog, openMenu, toast } from "../../core/ui";
import { calendarApi } from "./api";
import { addDays, COLORS, dayOf, dayParts, monthName, shortWeekday, startOfWeek, weekdayOf, type Calendar, type Day } from "./model";

export const MAX_ICS_BYTES = 2000000;
export const HOLIDAYS_URL = "https://www.officeholidays.com/ics-clean/turkey";

/** Whether an address may be subscribed to: http(s)/webcal(s), then a host holding a dot. */
export function subscribable(url: string): boolean {
  return /^(https?|webcals?):\/\/[^/\s?#]*\.[^/\s?#]+/i.test(url.trim());
}

export async function exportCalendar(account: string, cal: Calendar | null): Promise<void> {
  try {
    const r = await calendarApi.exportIcs(account, cal?.id ?? null);
    const saved = await saveText(r.filename, r.ics);
    if (saved !== null) toast.ok(t("{n} etkinlik dışa aktarıldı", { n: r.count }));
  } catch (e) {
    toast.error(errorText(e));
  }
}

export async function importText(account: string, calendarId: string | null, file: File): Promise<void> {
  if (file.size > MAX_ICS_BYTES) {
    toast.error(t("Takvim dosyası çok büyük (en çok 2 MB)"));
    return;
  }
  try {
    const r = await calendarApi.importIcs(account, calendarId, await file.text());
    let text = t("{n} etkinlik eklendi", { n: r.added });
    if (r.updated) text += t(", {n} güncellendi", { n: r.updated });
    if (r.failed) text += t(", {n} okunamadı", { n: r.failed });
    toast.ok(text);
  } catch (e) {
    toast.error(errorText(e));
  }
}

/** The hidden file field an import opens; the chosen file goes into the calendar `target()` names (null: the default). */
export function IcsFileInput({ inputRef, account, target, testId }: { inputRef: RefObject<HTMLInputElement | null>; account: string; target: () => string | null; testId: string }) {
  return (
    <input
      ref={inputRef}
      type="file"
      accept=".ics,text/calendar"
      hidden
      data-testid={testId}
      onChange={(e) => {
        const f = e.target.files?.[0];
        e.target.value = "";
        if (f) void importText(account, target(), f);
      }}
    />
  );
}

function MiniMonth({ day, today, onPick }: { day: Day; today: Day; onPick: (d: Day) => void }) {
  const [shown, setShown] = useState(day.slice(0, 7));
  const { y, m } = dayParts(`${shown}-01`);
  const first = startOfWeek(dayOf(y, m, 1), 1);
  return (
    <div className="cal-mini" aria-label={t("Ay seçici")}>
      <div className="cal-mini-head">
        <button type="button" aria-label={t("Önceki ay")} onClick={() => setShown(dayOf(y, m - 1, 1).slice(0, 7))}>
          ‹
        </button>
        <span>
          {monthName(m)} {y}
        </span>
        <button type="button" aria-label={t("Sonraki ay")} onClick={() => setShown(dayOf(y, m + 1, 1).slice(0, 7))}>
          ›
        </button>
      </div>
      <div className="cal-mini-grid">
        {Array.from({ length: 7 }, (_, i) => (
          <span key={`h${i}`} className="muted">
            {shortWeekday(weekdayOf(addDays(first, i))).slice(0, 2)}
          </span>
        ))}
        {Array.from({ length: 42 }, (_, i) => {
          const d = addDays(first, i);
          const p = dayParts(d);
          return (
            <button
              type="button"
              key={d}
              className={`${p.m !== m ? "other" : ""}${d === today ? " today" : ""}${d === day ? " chosen" : ""}`}
              onClick={() => onPick(d)}
            >
              {p.d}
            </button>
          );
        })}
      </div>
    </div>
  );
}

function CalendarDialog({ account, cal, onClose }: { account: string; cal: Calendar | null; onClose: () => void }) {
  const [name, setName] = useState(cal?.name ?? "");
  const [color, setColor] = useState(cal?.color ?? COLORS[1]);
  const [error, setError] = useState("");
  return (
    <FormDialog
      title={cal ? t("Takvimi düzenle") : t("Yeni takvim")}
      submitLabel={t("Kaydet")}
      canSubmit={!!name.trim()}
      onClose={onClose}
      onSubmit={() => {
        const p = cal ? calendarApi.updateCalendar(account, cal.id, { name: name.trim(), color }) : calendarApi.createCalendar(account, name.trim(), color);
        p.then(onClose, (e) => setError(errorText(e)));
      }}
    >
      <input autoFocus aria-label={t("Takvim adı")} maxLength={60} value={name} onChange={(e) => setName(e.target.value)} />
      <Swatches value={color} onChange={setColor} />
      {error && <p className="form-error">{error}</p>}
    </FormDialog>
  );
}

function Swatches({ value, onChange }: { value: string; onChange: (c: string) => void }) {
  return (
    <div className="cal-swatches" role="radiogroup" aria-label={t("Renk")}>
      {COLORS.map((c) => (
        <button type="button" key={c} role="radio" aria-checked={value === c} aria-label={c} style={{ background: c }} className={value === c ? "on" : ""} onClick={() => onChange(c)} />
      ))}
    </div>
  );
}

function SubscribeDialog({ account, onClose }: { account: string; onClose: () => void }) {
  const [url, setUrl] = useState("");
  const [name, setName] = useState("");
  const [color, setColor] = useState(COLORS[4]);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  return (
    <FormDialog
      title={t("Takvime abone ol")}
      submitLabel={busy ? t("Okunuyor…") : t("Abone ol")}
      canSubmit={!busy && subscribable(url)}
      onClose={onClose}
      onSubmit={() => {
        setBusy(true);
        setError("");
        calendarApi.subscribe(account, url.trim(), name.trim(), color).then(
          (r) => {
            toast.ok(`"${r.calendar.name}"${t(" eklendi ({n} etkinlik). 6 saatte bir güncellenir.", { n: r.added })}`);
            onClose();
          },
          (e) => {
            setBusy(false);
            setError(errorText(e));
          },
        );
      }}
    >
      <input autoFocus aria-label={t("Takvim adresi")} placeholder="https://… .ics" value={url} onChange={(e) => setUrl(e.target.value)} />
      <input aria-label={t("Ad (isteğe bağlı)")} placeholder={t("Ad (isteğe bağlı)")} maxLength={60} value={name} onChange={(e) => setName(e.target.value)} />
      <Swatches value={color} onChange={setColor} />
      <button
        type="button"
        className="link"
        onClick={() => {
          setUrl(HOLIDAYS_URL);
          setName("Türkiye resmî tatilleri");
        }}
      >
        {t("Örnek: Türkiye resmî tatilleri")}
      </button>
      <details className="muted">
        <summary>{t("Adresi nerede bulurum?")}</summary>
        <p>{t("Takvim uygulamanızda takvimin ayarlarını açın ve \"iCal biçiminde genel adres\" ya da \"Takvimi yayınla\" bölümündeki .ics adresini kopyalayın.")}</p>
        <p>{t("Gizli adres, takvime erişim sağlar; yalnız güvendiğiniz yerlerde kullanın.")}</p>
      </details>
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
    </FormDialog>
  );
}

export function CalendarPanel({ account, calendars, day, today, onPick }: { account: string; calendars: Calendar[]; day: Day; today: Day; onPick: (d: Day) => void }) {
  const [dialog, setDialog] = useState<{ kind: "calendar"; cal: Calendar | null } | { kind: "subscribe" } | null>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const importInto = useRef<string | null>(null);
  const own = calendars.filter((c) => !c.readOnly);
  const subs = calendars.filter((c) => c.readOnly);
  const fail = (e: unknown) => toast.error(errorText(e));
  /** Asks, with the calendar's name in double quotes before `question`, then deletes it. */
  const removeCalendar = async (c: Calendar, question: string, text: string, confirmLabel: string) => {
    if ((await confirmDialog({ title: `"${c.name}"${question}`, text, confirmLabel, danger: true })) !== true) return;
    try {
      await calendarApi.deleteCalendar(account, c.id);
      toast.ok(t("Takvim silindi"));
    } catch (e) {
      fail(e);
    }
  };

  const menu = (c: Calendar, at: HTMLElement) =>
    openMenu(
      at,
      [
        { label: c.visible ? t("Gizle") : t("Göster"), onSelect: () => void calendarApi.updateCalendar(account, c.id, { visible: !c.visible }).catch(fail) },
        { label: t("Ad ve renk"), onSelect: () => setDialog({ kind: "calendar", cal: c }) },
        ...(!c.readOnly && !c.isDefault ? [{ label: t("Varsayılan yap"), onSelect: () => void calendarApi.updateCalendar(account, c.id, { isDefault: true }).catch(fail) }] : []),
        ...(c.readOnly
          ? [
              {
                label: t("Şimdi yenile"),
                onSelect: () =>
                  void calendarApi.refresh(account, c.id).then((r) => toast.ok(`"${c.name}"${t(" yenilendi ({n} etkinlik)", { n: r.added })}`), fail),
              },
            ]
          : [
              {
                label: t("Bu takvime .ics içe aktar"),
                onSelect: () => {
                  importInto.current = c.id;
                  fileRef.current?.click();
                },
              },
            ]),
        { label: t(".ics olarak dışa aktar"), onSelect: () => void exportCalendar(account, c) },
        c.readOnly
          ? {
              label: t("Aboneliği kaldır"),
              danger: true,
              onSelect: () =>
                void removeCalendar(c, t(" aboneliği kaldırılsın mı?"), t("Takvim ve etkinlikleri buradan kaldırılır; kaynaktaki takvim etkilenmez."), t("Kaldır")),
            }
          : {
              label: t("Takvimi sil"),
              danger: true,
              disabled: own.length <= 1,
              onSelect: () => void removeCalendar(c, t(" silinsin mi?"), t("Takvimdeki tüm etkinlikler de silinir. Bu işlem geri alınamaz."), t("Sil")),
            },
      ],
      c.name,
    );

  const row = (c: Calendar) => (
    <li key={c.id} className="cal-list-row" data-calendar={c.id}>
      <label
        title={
          c.subscription
            ? c.subscription.error
              ? t("Yenilenemedi: {e}", { e: c.subscription.error })
              : t("{host} · son güncelleme {at}", { host: c.subscription.host, at: c.subscription.fetchedAt ? new Date(c.subscription.fetchedAt).toLocaleString() : "—" })
            : undefined
        }
      >
        <input type="checkbox" checked={c.visible} style={{ accentColor: c.color }} onChange={() => void calendarApi.updateCalendar(account, c.id, { visible: !c.visible }).catch(fail)} />
        <span className="cal-swatch" style={{ background: c.color }} />
        <span className="cal-list-name">{c.name}</span>
        {c.subscription?.error && <span className="form-error"> !</span>}
      </label>
      <button type="button" className="icon" aria-label={t("{name} menüsü", { name: c.name })} onClick={(e) => menu(c, e.currentTarget)}>
        ⋯
      </button>
    </li>
  );

  return (
    <aside className="cal-panel" aria-label={t("Takvimler")}>
      <MiniMonth day={day} today={today} onPick={onPick} />
      <div className="cal-panel-head">
        <h3>{t("Takvimlerim")}</h3>
        <button type="button" className="link" onClick={() => setDialog({ kind: "calendar", cal: null })}>
          {t("Takvim ekle")}
        </button>
      </div>
      <ul className="cal-list">{own.map(row)}</ul>
      <div className="cal-panel-head">
        <h3>{t("Abonelikler")}</h3>
        <button type="button" className="link" onClick={() => setDialog({ kind: "subscribe" })}>
          {t("Abone ol")}
        </button>
      </div>
      {subs.length ? (
        <ul className="cal-list">{subs.map(row)}</ul>
      ) : (
        <button type="button" className="link" onClick={() => setDialog({ kind: "subscribe" })}>
          {t("Resmî tatiller, paylaşılan takvimler…")}
        </button>
      )}
      <IcsFileInput inputRef={fileRef} account={account} target={() => importInto.current} testId="cal-import-file" />
      {dialog?.kind === "calendar" && <CalendarDialog account={account} cal={dialog.cal} onClose={() => setDialog(null)} />}
      {dialog?.kind === "subscribe" && <SubscribeDialog account={account} onClose={() => setDialog(null)} />}
    </aside>
  );
}
