// Storage and sending: the mailbox's use of its quota with the largest
// folders, today's sending against the limits and the mail held back.

import { useEffect } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { errorText, get, request } from "../../../core/api";
import { formatDate, formatSize } from "../../../core/datetime";
import { t, useLanguage } from "../../../core/i18n";
import { qk } from "../../../core/query";
import { useShell } from "../../../core/shell";
import { Spinner, toast } from "../../../core/ui";
import { Card, Choice, Row } from "../controls";
import type { SectionProps } from "../sections";
import { displayName, storageMeter, type Folder } from "../../../mail";
import { HELD_REASONS, folderTitle } from "../storageModel";

interface StorageAnswer {
  usedBytes: number;
  quotaBytes?: number;
  source?: string;
  folders?: { path: string; name?: string; size: number }[];
}
interface Sending {
  suspended?: { email?: boolean; domain?: boolean };
  email?: { sent: number; limit: number };
  domain?: { sent: number; limit: number } | null;
  suspendKind?: string | null;
  nightHours?: { start: string; end: string } | null;
  held?: { reason: string; count: number }[];
}

function Ring({ percent }: { percent: number }) {
  const r = 26;
  const c = 2 * Math.PI * r;
  return (
    <svg className={`settings-ring${percent >= 90 ? " full" : ""}`} width="64" height="64" viewBox="0 0 64 64" role="img" aria-label={`%${percent}`}>
      <circle cx="32" cy="32" r={r} className="track" />
      <circle cx="32" cy="32" r={r} className="value" strokeDasharray={`${(c * percent) / 100} ${c}`} transform="rotate(-90 32 32)" />
      <text x="32" y="37" textAnchor="middle">
        {percent}%
      </text>
    </svg>
  );
}

function StorageCard({ accountId }: { accountId: string }) {
  const qc = useQueryClient();
  const folders = useShell().folders as Folder[];
  const titleOf = (path: string) => {
    const f = folders.find((x) => x.path === path);
    return f && f.role ? displayName(f) : folderTitle(path, t("Gelen Kutusu"));
  };
  const q = useQuery({
    queryKey: [...qk.account(accountId), "storage-full"],
    queryFn: () => get<StorageAnswer>(`/v1/accounts/${encodeURIComponent(accountId)}/storage`, { timeoutMs: 60000 }),
    staleTime: 0,
    gcTime: 0,
    retry: false,
  });
  useEffect(() => {
    if (!q.data) return;
    const { folders: _f, ...light } = q.data;
    qc.setQueryData(qk.storage(accountId, true), light);
  }, [q.data, qc, accountId]);
  if (q.isError) return <Card title={t("Depolama")}><p className="settings-error">{errorText(q.error)}</p></Card>;
  const d = q.data;
  if (!d) return <Spinner />;
  const quota = d.quotaBytes && d.quotaBytes > 0 ? d.quotaBytes : 0;
  return (
    <Card title={t("Depolama")}>
      <div className="settings-storage">
        {quota > 0 && <Ring percent={storageMeter(d)?.percent ?? 0} />}
        <p>
          {t("{used} kullanılıyor", { used: formatSize(d.usedBytes) })}
          {quota ? ` · ${t("kota {quota}", { quota: formatSize(quota) })}` : ` · ${t("sınırsız")}`}
        </p>
      </div>
      {(d.folders ?? []).map((f) => (
        <Row key={f.path} label={titleOf(f.path)}>
          <span>{formatSize(f.size)}</span>
        </Row>
      ))}
    </Card>
  );
}

interface AutoClean {
  available: boolean;
  options: number[];
  trashDays: number;
  junkDays: number;
  last?: { at?: number; trash?: number; junk?: number; error?: string } | null;
}

function AutoCleanCard({ accountId }: { accountId: string }) {
  const qc = useQueryClient();
  const key = [...qk.account(accountId), "autoclean"];
  const path = `/v1/accounts/${encodeURIComponent(accountId)}/autoclean`;
  const q = useQuery({ queryKey: key, queryFn: () => get<AutoClean>(path) });
  const d = q.data;
  if (!d?.available) return null;
  const set = async (patch: Partial<Pick<AutoClean, "trashDays" | "junkDays">>) => {
    const next = { ...d, ...patch };
    qc.setQueryData(key, next);
    try {
      await request("PUT", path, { trashDays: next.trashDays, junkDays: next.junkDays });
      toast.ok(t("Kaydedildi"));
    } catch (e) {
      toast.error(errorText(e));
    }
    void qc.invalidateQueries({ queryKey: key });
  };
  const options = d.options.map((n) => ({ value: n, label: n === 0 ? t("Kapalı") : t("{n} gün", { n }) }));
  const last = d.last;
  const status =
    last?.error === "server_unsupported"
      ? t("Posta sunucunuz toplu kalıcı silmeyi güvenli biçimde desteklemediği için temizlik yapılamıyor.")
      : last?.error === "no_session"
        ? t("Temizlik, bu hesapla Orvane'de açık bir oturumunuz olduğu sürece yapılır.")
        : last?.at
          ? t("Son temizlik: {date} · {n} posta silindi", { date: formatDate(new Date(last.at)), n: (last.trash ?? 0) + (last.junk ?? 0) })
          : t("İlk temizlik 30 dakika içinde yapılır.");
  return (
    <Card title={t("Otomatik temizlik")}>
      <Row label={t("Çöp Kutusu")}>
        <Choice label={t("Çöp Kutusu")} value={d.trashDays} options={options} onChange={(v) => void set({ trashDays: v })} />
      </Row>
      <Row label={t("Spam")}>
        <Choice label={t("Spam")} value={d.junkDays} options={options} onChange={(v) => void set({ junkDays: v })} />
      </Row>
      {(d.trashDays > 0 || d.junkDays > 0) && <p className="settings-row-hint">{status}</p>}
    </Card>
  );
}

function SendingCards({ accountId }: { accountId: string }) {
  const shell = useShell();
  const domain = (shell.acc?.email ?? "").split("@")[1] ?? "";
  const q = useQuery({
    queryKey: qk.sending(accountId),
    queryFn: () => get<Sending>(`/v1/accounts/${encodeURIComponent(accountId)}/sending-status`),
    staleTime: 60000,
  });
  if (q.isError) return <Card title={t("Bugünkü gönderim")}><p className="settings-error">{errorText(q.error)}</p></Card>;
  const s = q.data;
  if (!s) return <Spinner />;
  const blocked = !!(s.suspended?.email || s.suspended?.domain);
  const why = s.suspendKind === "security"
    ? t("Güvenlik nedeniyle gönderiminiz geçici olarak durduruldu; destek ekibimizle iletişime geçin.")
    : s.suspended?.domain
      ? t("Alan adınız gönderime kapatıldı; destek ekibimizle iletişime geçin.")
      : t("Hesabınız gönderime kapatıldı; destek ekibimizle iletişime geçin.");
  const held = s.held ?? [];
  return (
    <>
      <Card title={t("Bugünkü gönderim")}>
        {s.email && (
          <Row label={t("Hesap")} hint={t("Günlük sınır {n} posta", { n: s.email.limit })}>
            <span>
              {s.email.sent} / {s.email.limit}
            </span>
          </Row>
        )}
        {s.domain && (
          <Row label={t("Alan adı ({domain})", { domain })} hint={t("Günlük sınır {n} posta", { n: s.domain.limit })}>
            <span>
              {s.domain.sent} / {s.domain.limit}
            </span>
          </Row>
        )}
        <Row label={t("Gönderim durumu")} hint={blocked ? why : undefined}>
          <span className={blocked ? "settings-error" : ""}>{blocked ? t("Gönderime kapalı") : t("Normal")}</span>
        </Row>
        {s.nightHours && (
          <Row label={t("Gece gönderim kısıtı")} hint={t("{start} – {end} arası gönderilen postalar bekletilir.", s.nightHours)}>
            <span>{t("Açık")}</span>
          </Row>
        )}
      </Card>
      <Card title={t("Gönderilemeyen postalar (son 7 gün)")}>
        {held.length === 0 && <p className="muted">{t("Son 7 günde kısıtlamaya takılan postanız yok.")}</p>}
        {held.map((h) => {
          const r = HELD_REASONS[h.reason];
          return (
            <Row key={h.reason} label={r ? t(r[0]) : h.reason} hint={r ? t(r[1]) : undefined}>
              <span>{t("{n} posta", { n: h.count })}</span>
            </Row>
          );
        })}
        {held.length > 0 && (
          <Row label={t("Bekleyen postaları buradan inceleyip uygun olanları gönderebilirsiniz.")}>
            <button type="button" onClick={() => shell.setView({ kind: "quarantine", dir: "outgoing" })}>
              {t("Giden karantinayı aç")}
            </button>
          </Row>
        )}
      </Card>
    </>
  );
}

export default function Storage({ accountId }: SectionProps) {
  useLanguage();
  return (
    <>
      <StorageCard accountId={accountId} />
      <AutoCleanCard accountId={accountId} />
      <SendingCards accountId={accountId} />
    </>
  );
}
