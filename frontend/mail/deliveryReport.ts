// The readable card of a delivery status notification (a bounce report): the
// report read defensively and its texts, from a Turkish and an English table
// chosen by the interface language.

import type { Language } from "../core/i18n";

export interface ReportRecipient {
  address: string;
  action: string;
  reason: string;
  retryUntil: string | null;
  remoteMta: string | null;
  diagnostic: string | null;
}

export interface DeliveryReport {
  outcome: string;
  recipients: ReportRecipient[];
  original: { subject: string; date: string | null } | null;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
const optStr = (v: unknown) => (typeof v === "string" && v ? v : null);

export function normaliseReport(raw: unknown): DeliveryReport | null {
  if (!raw || typeof raw !== "object") return null;
  const o = raw as Record<string, unknown>;
  const recipients = (Array.isArray(o.recipients) ? o.recipients : [])
    .filter((r): r is Record<string, unknown> => !!r && typeof r === "object" && typeof (r as { address?: unknown }).address === "string")
    .map((r) => ({
      address: r.address as string,
      action: str(r.action).toLowerCase(),
      reason: str(r.reason),
      retryUntil: optStr(r.retryUntil),
      remoteMta: optStr(r.remoteMta),
      diagnostic: optStr(r.diagnostic),
    }));
  const orig = o.original && typeof o.original === "object" ? (o.original as Record<string, unknown>) : null;
  const original = orig && (str(orig.subject) || optStr(orig.date)) ? { subject: str(orig.subject), date: optStr(orig.date) } : null;
  return { outcome: str(o.outcome), recipients, original };
}

type Reason = "no_user" | "bad_domain" | "mailbox_full" | "disabled" | "too_big" | "auth" | "spam" | "policy" | "network" | "loop" | "bad_address" | "other";

interface Table {
  reasons: Record<Reason, [string, string]>;
  titles: { allFailed: string; someFailed: string; delayed: string; delivered: string; handedOver: string };
  states: { failed: string; delayed: string; delivered: string; relayed: string };
  notSent: string;
  serverReply: string;
  retryUntil: string;
  retryLater: string;
  delivered: string;
  expanded: string;
  relayedBy: string;
  relayed: string;
  relayNote: string;
  yourMessage: string;
  showOriginal: string;
  hideOriginal: string;
}

const TR: Table = {
  reasons: {
    no_user: ["Böyle bir e-posta adresi yok.", "Adresi yazım hatasına karşı kontrol edin ya da alıcıya başka bir yoldan ulaşın."],
    bad_domain: [
      "Alıcının alan adı bulunamadı ya da e-posta kabul etmiyor.",
      "Adresin @ işaretinden sonraki kısmını kontrol edin (ör. gmail.com yerine gmail.co yazılmış olabilir).",
    ],
    mailbox_full: ["Alıcının posta kutusu dolu.", "Alıcı kutusunda yer açınca yeniden gönderebilirsiniz."],
    disabled: ["Alıcının hesabı kapatılmış ya da kullanılmıyor.", "Alıcıya başka bir adresten ulaşmayı deneyin."],
    too_big: ["E-posta, alıcının sunucusunun kabul ettiği boyuttan büyük.", "Ekleri küçültün ya da büyük dosyayı bağlantı olarak paylaşın."],
    auth: [
      "Alıcının sunucusu, alan adınızın doğrulama kayıtlarını (SPF/DKIM/DMARC) yeterli bulmadı.",
      "Alan adınızın DNS kayıtlarını kontrol ettirin; yardım gerekirse destek ekibimize yazın.",
    ],
    spam: ["Alıcının sunucusu e-postayı istenmeyen posta (spam) olarak reddetti.", "İçeriği ve bağlantıları gözden geçirin; sorun sürerse destek ekibimize yazın."],
    policy: ["Alıcının sunucusu e-postayı kabul etmedi (erişim kuralı).", "Sorun sürerse alıcıdan kendi sunucusunu kontrol etmesini isteyin."],
    network: ["Alıcının sunucusuna bağlanılamadı.", "Sorun alıcının sunucusunda; bir süre sonra yeniden gönderebilirsiniz."],
    loop: ["E-posta sunucular arasında döngüye girdi.", "Alıcının yönlendirme ayarlarında bir sorun olabilir."],
    bad_address: [
      "Alıcı adresi geçersiz (ör. adreste ğ, ü, ş, ı gibi bir karakter var ve alıcının sunucusu bunu desteklemiyor).",
      "Adresi kontrol edin; çoğu zaman Türkçe karakter yanlışlıkla yazılmıştır.",
    ],
    other: ["Alıcının sunucusu e-postayı kabul etmedi.", "Aşağıdaki sunucu yanıtı sebebi gösterir; gerekirse destek ekibimize yazın."],
  },
  titles: {
    allFailed: "E-postanız teslim edilemedi",
    someFailed: "E-postanız bazı alıcılara teslim edilemedi",
    delayed: "E-postanız henüz teslim edilemedi",
    delivered: "E-postanız teslim edildi",
    handedOver: "E-postanız iletildi",
  },
  states: { failed: "Teslim edilemedi", delayed: "Gecikiyor", delivered: "Teslim edildi", relayed: "İletildi" },
  notSent: "Bu alıcıya gönderilmedi.",
  serverReply: "Sunucunun yanıtı",
  retryUntil: "{date} tarihine kadar yeniden denenecek. Yeniden göndermenize gerek yok.",
  retryLater: "Bir süre daha yeniden denenecek. Yeniden göndermenize gerek yok.",
  delivered: "Alıcının posta kutusuna teslim edildi.",
  expanded: "Adres bir dağıtım listesi; e-posta listedeki adreslere dağıtıldı.",
  relayedBy: "Alıcının posta sunucusu ({remoteMta}) e-postayı kabul etti.",
  relayed: "Alıcının posta sunucusu e-postayı kabul etti.",
  relayNote: "Bu, karşı sunucunun e-postayı aldığını gösterir. Kutuya yerleştirildiğini ya da okunduğunu ayrıca bildirmez.",
  yourMessage: "Gönderdiğiniz e-posta",
  showOriginal: "Sunucunun özgün raporunu göster",
  hideOriginal: "Özgün raporu gizle",
};

const EN: Table = {
  reasons: {
    no_user: ["This email address does not exist.", "Check the address for typos, or reach the recipient another way."],
    bad_domain: [
      "The recipient's domain was not found or does not accept email.",
      "Check the part after the @ sign (for example gmail.co may have been typed instead of gmail.com).",
    ],
    mailbox_full: ["The recipient's mailbox is full.", "You can send it again once the recipient frees up space."],
    disabled: ["The recipient's account is closed or no longer in use.", "Try reaching the recipient at another address."],
    too_big: ["The message is larger than the recipient's server accepts.", "Make the attachments smaller or share large files as a link."],
    auth: [
      "The recipient's server did not accept your domain's authentication records (SPF/DKIM/DMARC).",
      "Have your domain's DNS records checked; contact our support team if you need help.",
    ],
    spam: ["The recipient's server rejected the message as spam.", "Review the content and links; contact our support team if it keeps happening."],
    policy: ["The recipient's server did not accept the message (access rule).", "If it keeps happening, ask the recipient to check their server."],
    network: ["The recipient's server could not be reached.", "The problem is on the recipient's server; you can try again later."],
    loop: ["The message got stuck in a loop between servers.", "The recipient's forwarding settings may be misconfigured."],
    bad_address: [
      "The recipient address is invalid (e.g. it contains a non-ASCII character the recipient's server does not support).",
      "Check the address; often a special character was typed by mistake.",
    ],
    other: ["The recipient's server did not accept the message.", "The server reply below shows the reason; contact our support team if needed."],
  },
  titles: {
    allFailed: "Your message could not be delivered",
    someFailed: "Your message could not be delivered to some recipients",
    delayed: "Your message has not been delivered yet",
    delivered: "Your message was delivered",
    handedOver: "Your message was handed over",
  },
  states: { failed: "Not delivered", delayed: "Delayed", delivered: "Delivered", relayed: "Handed over" },
  notSent: "It was not sent to this recipient.",
  serverReply: "Server reply",
  retryUntil: "We will keep trying until {date}. You do not need to send it again.",
  retryLater: "We will keep trying for a while. You do not need to send it again.",
  delivered: "Delivered to the recipient's mailbox.",
  expanded: "The address is a distribution list; the message was passed on to its members.",
  relayedBy: "The recipient's mail server ({remoteMta}) accepted the message.",
  relayed: "The recipient's mail server accepted the message.",
  relayNote: "This shows the recipient's server received the message. It does not report whether it was placed in the mailbox or read.",
  yourMessage: "Your message",
  showOriginal: "Show the server's original report",
  hideOriginal: "Hide the original report",
};

export const reportTable = (lang: Language): Table => (lang === "en" ? EN : TR);

export interface RecipientLine {
  address: string;
  state: string;
  lines: string[];
  diagnostic: string | null;
}

export interface ReportCardModel {
  title: string;
  recipients: RecipientLine[];
  relayNote: string | null;
  original: string | null;
}

const fill = (s: string, vars: Record<string, string>) => s.replace(/\{(\w+)\}/g, (m, k: string) => vars[k] ?? m);

/** The card's texts; `dateTime` formats an ISO time as the interface does. */
export function reportCard(r: DeliveryReport, lang: Language, dateTime: (iso: string) => string): ReportCardModel {
  const T = reportTable(lang);
  const actions = r.recipients.map((x) => x.action);
  const failed = actions.filter((a) => a === "failed").length;
  const title =
    actions.length && failed === actions.length
      ? T.titles.allFailed
      : failed
        ? T.titles.someFailed
        : r.outcome === "delayed"
          ? T.titles.delayed
          : actions.length && actions.every((a) => a === "delivered")
            ? T.titles.delivered
            : T.titles.handedOver;
  const recipients = r.recipients.map((x): RecipientLine => {
    const [what, hint] = T.reasons[(x.reason in T.reasons ? x.reason : "other") as Reason];
    switch (x.action) {
      case "failed":
        return { address: x.address, state: T.states.failed, lines: [`${what} ${T.notSent}`, hint], diagnostic: x.diagnostic };
      case "delayed":
        return {
          address: x.address,
          state: T.states.delayed,
          lines: [`${what} ${x.retryUntil ? fill(T.retryUntil, { date: dateTime(x.retryUntil) }) : T.retryLater}`],
          diagnostic: null,
        };
      case "delivered":
        return { address: x.address, state: T.states.delivered, lines: [T.delivered], diagnostic: null };
      case "expanded":
        return { address: x.address, state: T.states.relayed, lines: [T.expanded], diagnostic: null };
      default:
        return {
          address: x.address,
          state: T.states.relayed,
          lines: [x.remoteMta ? fill(T.relayedBy, { remoteMta: x.remoteMta }) : T.relayed],
          diagnostic: null,
        };
    }
  });
  const relayNote = r.recipients.some((x) => x.action === "relayed") ? T.relayNote : null;
  const original = r.original
    ? [r.original.subject ? `"${r.original.subject}"` : "", r.original.date ? dateTime(r.original.date) : ""].filter(Boolean).join(" · ")
    : null;
  return { title, recipients, relayNote, original };
}
