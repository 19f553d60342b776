// Delivery tracking of sent mail as the sent folder and the reading pane show
// it: which rows are asked about, the tag of each delivery state, and the
// texts of a recipient's status and failure category.

import { t } from "../core/i18n";
import type { Row } from "./listModel";

export type DeliveryState = "failed" | "read" | "deferred" | "pending" | "delivered" | "internal";

export interface SentState {
  state: string;
  total: number;
  failed: number;
  read: number;
  readAt: number | null;
}

export interface StatusItem {
  uid: number;
  messageId: string;
  date: string;
  rcpts: string[];
}

/** 31 days: older sent mail carries no tag. */
export const TRACKED_MS = 2678400000;

/** The rows of the sent folder asked about: not drafts, within 31 days, with recipients; the first 100. */
export function statusItems(rows: readonly Row[], now: number): StatusItem[] {
  const out: StatusItem[] = [];
  for (const r of rows) {
    if (out.length >= 100) break;
    const it = r.item;
    if (it.draft) continue;
    const at = it.date ? Date.parse(it.date) : NaN;
    if (!Number.isFinite(at) || now - at > TRACKED_MS) continue;
    const rcpts = [...(it.to ?? []), ...(it.cc ?? [])].map((a) => a.address ?? "").filter(Boolean);
    if (!rcpts.length) continue;
    out.push({ uid: it.uid, messageId: it.messageId ?? "", date: it.date ?? "", rcpts });
  }
  return out;
}

/** The answer's states read defensively: a uid maps to its state only when it is well formed. */
export function normaliseStates(raw: unknown): Map<number, SentState> {
  const out = new Map<number, SentState>();
  const states = raw && typeof raw === "object" ? (raw as { states?: unknown }).states : null;
  if (!states || typeof states !== "object") return out;
  const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  for (const [k, v] of Object.entries(states as Record<string, unknown>)) {
    const uid = Number(k);
    if (!Number.isInteger(uid) || !v || typeof v !== "object") continue;
    const s = v as Record<string, unknown>;
    if (typeof s.state !== "string") continue;
    out.set(uid, { state: s.state, total: num(s.total), failed: num(s.failed), read: num(s.read), readAt: typeof s.readAt === "number" ? s.readAt : null });
  }
  return out;
}

export interface StateTag {
  tone: "bad" | "good" | "warning" | "plain" | "sent" | "internal";
  text: string;
  tooltip: string;
}

/** The row tag of a delivery state; `rowDate` formats a time as the list does. Null for no tag. */
export function stateTag(s: SentState, rowDate: (ms: number) => string): StateTag | null {
  const many = s.total > 1;
  switch (s.state) {
    case "failed":
      return {
        tone: "bad",
        text: many ? t("{n} alıcıya iletilemedi", { n: s.failed }) : t("İletilemedi"),
        tooltip: t("Karşı sunucu postayı teslim etmedi. Nedenini görmek için postayı açın."),
      };
    case "read":
      return {
        tone: "good",
        text: many ? t("{n}/{t} okudu", { n: s.read, t: s.total }) : s.readAt ? `${t("Okundu")} ${rowDate(s.readAt)}` : t("Okundu"),
        tooltip: t("Alıcı okundu bilgisi gönderdi."),
      };
    case "deferred":
      return { tone: "warning", text: t("Bekliyor"), tooltip: t("Karşı sunucu postayı şimdilik erteledi; sunucumuz yeniden deniyor.") };
    case "pending":
      return { tone: "plain", text: t("Gönderiliyor"), tooltip: t("Posta sunucumuzdan çıkıyor; durum birkaç dakika içinde güncellenir.") };
    case "delivered":
      return { tone: "sent", text: t("İletildi"), tooltip: t("Karşı sunucu postayı kabul etti. Okunduğu anlamına gelmez.") };
    case "internal":
      return {
        tone: "internal",
        text: t("Doğrudan teslim"),
        tooltip: t("Alıcı sizinle aynı posta sunucusunda; posta dış ağa çıkmadan doğrudan teslim edilir."),
      };
    default:
      return null;
  }
}

export function statusText(status: string): string {
  switch (status) {
    case "delivered":
      return t("Teslim edildi");
    case "deferred":
      return t("Bekliyor (karşı sunucu erteledi)");
    case "bounced":
      return t("Geri döndü");
    case "quarantined":
      return t("Durduruldu (karantina)");
    case "rejected":
      return t("Reddedildi");
    case "pending":
      return t("Gönderiliyor");
    case "internal":
      return t("Doğrudan teslim");
    default:
      return t("Bilgi yok");
  }
}

export function categoryText(category: string | null | undefined): string {
  switch (category) {
    case "no_such_user":
      return t("Adres yok — bu e-posta adresi bulunamadı ya da kapatılmış.");
    case "mailbox_full":
      return t("Alıcının posta kutusu dolu.");
    case "too_large":
      return t("Mesaj karşı sunucunun boyut sınırını aşıyor.");
    case "spam_rejected":
      return t("Karşı sunucu mesajı spam/politika gereği reddetti.");
    case "sender_auth":
      return t("Gönderen alan adınızın SPF/DKIM/DMARC kaydı eksik ya da hatalı; alan adı yöneticinizle görüşün.");
    case "reputation":
      return t("Gönderim sunucumuz karşı tarafça engellenmiş; ekibimiz bilgilendirilir.");
    case "relay":
      return t("Karşı sunucu bizim için aktarmayı reddetti.");
    case "dns":
      return t("Alıcının alan adı bulunamadı; adresi kontrol edin.");
    case "temporary":
      return t("Geçici bir sorun; sunucu yeniden deneyecek.");
    case "other":
      return t("Karşı sunucu teslim etmedi; ayrıntı aşağıda.");
    case "virus":
      return t("Postada zararlı içerik bulunduğu için gönderilmedi.");
    case "quarantine":
      return t("Posta gönderilmeden durduruldu (günlük gönderim sınırı ya da güvenlik denetimi). Destek ekibimize yazabilirsiniz.");
    default:
      return "";
  }
}

export interface Recipient {
  address: string;
  status: string;
  category: string | null;
  reason: string | null;
  readAt: number | null;
}

export function normaliseRecipients(raw: unknown): Recipient[] {
  const list = raw && typeof raw === "object" ? (raw as { recipients?: unknown }).recipients : null;
  if (!Array.isArray(list)) return [];
  return list
    .filter((r): r is Record<string, unknown> => !!r && typeof r === "object" && typeof r.address === "string")
    .map((r) => ({
      address: r.address as string,
      status: typeof r.status === "string" ? r.status : "unknown",
      category: typeof r.category === "string" ? r.category : null,
      reason: typeof r.reason === "string" ? r.reason : null,
      readAt: typeof r.readAt === "number" ? r.readAt : null,
    }));
}
