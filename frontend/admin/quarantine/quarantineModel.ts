// The quarantine's model: items as the service answers them, the reason and
// refusal tables, the sender shown for a row, and deleting in batches of 25.

import { t } from "../../core/i18n";

export type Dir = "incoming" | "outgoing";

export interface QItem {
  mail_id: number | string;
  qid?: string | null;
  subject?: string;
  from?: string;
  from_name?: string;
  to?: string;
  time?: number;
  type?: string;
  virus_name?: string | null;
  reasons?: string[];
  reason?: string;
  risk?: "high" | "medium" | "low";
  can_delete?: boolean;
  can_release?: boolean;
  seen?: boolean;
}

export interface QPage {
  quarantines: QItem[];
  pagination: { has_next: boolean; next_offset: number | null; total_records: number | null };
}

export const REASONS: Record<string, { label: string; body: string; advice: string }> = {
  virus: {
    label: "Virüs / zararlı içerik",
    body: "Mailde ya da ekinde bilinen bir zararlı yazılım veya zararlı bağlantı imzası bulundu.",
    advice: "Bu maili çıkarmayın. Gönderen tanıdığınız biri olsa bile hesabı ele geçirilmiş olabilir; kendisine başka bir yoldan haber verin.",
  },
  dangerous_attachment: {
    label: "Tehlikeli ek",
    body: "Ekte çalıştırılabilir bir program ya da arşivin içine gizlenmiş bir program var (.exe, .scr, .js gibi). Bu tür ekler sıklıkla fatura veya teklif kılığında gönderilir.",
    advice: "Beklediğiniz bir dosya değilse açmayın. Gerçekten gerekliyse gönderenden dosyayı başka bir yolla (paylaşım bağlantısı vb.) iletmesini isteyin.",
  },
  phishing: {
    label: "Oltalama şüphesi",
    body: "Banka, kargo, e-Devlet ya da tanınmış bir markayı taklit eden, şifre veya ödeme bilgisi isteyen maillere benziyor.",
    advice: "Bağlantılara tıklamayın, hiçbir bilgi girmeyin. Emin değilseniz kurumun kendi uygulamasından ya da sitesinden kontrol edin.",
  },
  fraud: {
    label: "Dolandırıcılık şüphesi",
    body: "Para, bağış, miras, yasa dışı bahis ya da sahte ürün teklifi içeren dolandırıcılık maillerine benziyor.",
    advice: "Yanıt vermeyin, ödeme yapmayın; güvenle silebilirsiniz.",
  },
  bad_links: {
    label: "Şüpheli bağlantı",
    body: "İçindeki bir bağlantı ya da gönderen alan adı, spam veya zararlı içerik yaydığı bilinen listelerde yer alıyor.",
    advice: "Gönderenden emin değilseniz çıkarmayın. Çıkarırsanız bir bağlantıya tıklamadan önce gittiği adresi kontrol edin.",
  },
  spoofed: {
    label: "Gönderen doğrulanamadı",
    body: "Mail, göründüğü adres adına göndermeye yetkisi olmayan bir sunucudan gelmiş. Gönderen adresi sahte olabilir.",
    advice: "Gönderen tanıdığınız biri gibi görünse bile içeriği ona telefonla ya da başka bir yoldan teyit edin.",
  },
  reported: {
    label: "Başkaları spam bildirdi",
    body: "Bu mailin benzeri başka kullanıcılar tarafından spam olarak bildirilmiş; toplu gönderilen bir kampanyanın parçası.",
    advice: "Genelde güvenle silinebilir.",
  },
  sender_reputation: {
    label: "Gönderen sunucu kara listede",
    body: "Maili gönderen sunucu, spam gönderdiği için uluslararası kara listelerde yer alıyor.",
    advice: "Gönderen gerçekten tanıdığınız bir firmaysa onların sunucusunda bir sorun olabilir; maili çıkarabilir, gönderene durumu bildirebilirsiniz.",
  },
  subject_rule: {
    label: "Bilinen spam konusu",
    body: "Konusu, sık rastlanan bir spam kalıbıyla eşleşti.",
    advice: "Beklediğiniz bir mail değilse silinebilir.",
  },
  cold_sales: {
    label: "İstenmeyen tanıtım",
    body: "Web sitesi, SEO, yazılım ya da toplu ürün tanıtımı yapan, izin alınmadan gönderilmiş bir satış mailine benziyor.",
    advice: "Genelde zararsızdır ama çoğunlukla gereksizdir. Firmayı tanıyorsanız çıkarabilirsiniz.",
  },
  content: {
    label: "İçerik spam'e benziyor",
    body: "Metni ve görünümü daha önce görülmüş spam maillere benziyor.",
    advice: "Gönderen tanıdığınız biriyse çıkarabilir, bir daha takılmaması için güvenilir gönderenlere ekleyebilirsiniz.",
  },
  spam: {
    label: "Spam şüphesi",
    body: "Spam filtresi bu maili şüpheli buldu.",
    advice: "Gönderen tanıdığınız biriyse çıkarabilir, bir daha takılmaması için güvenilir gönderenlere ekleyebilirsiniz.",
  },
};

export const REFUSALS: Record<string, string> = {
  EMAIL_LIMIT_EXCEEDED: "Günlük gönderim limitiniz doldu.",
  DOMAIN_LIMIT_EXCEEDED: "Alan adınızın günlük gönderim limiti doldu.",
  EMAIL_SUSPENDED: "Hesabınız gönderime kapalı.",
  DOMAIN_SUSPENDED: "Alan adınız gönderime kapalı.",
  AUTH_MISMATCH: "Gönderen adresi, giriş yaptığınız hesapla aynı değil.",
  NO_AUTHENTICATION: "Mail kimlik doğrulaması olmadan gönderilmiş.",
  FROM_NAME_NOT_ALLOWED: "Gönderen adı izin verilmeyen karakter içeriyor.",
  NIGHT_HOURS_RESTRICTION: "Gece saatlerinde gönderim kısıtı.",
  TOO_MANY_RECIPIENTS: "Alıcı sayısı çok fazla.",
  BOUNCE_SUPPRESSED: "Alıcı adresi geri dönen adresler listesinde.",
  PROTECTED_DOMAIN: "Bu adres adına yetkisiz sunucudan gönderim.",
  VIRUS: "Mailde zararlı içerik bulundu.",
};

export const RISK: Record<string, string> = { high: "Yüksek", medium: "Orta", low: "Düşük" };

export const reasonLabel = (key: string) => (REASONS[key] ? t(REASONS[key].label) : key);

/** The sender of a row: the name (none when it is itself an address) and the address. */
export function parseSender(fromName: string | undefined, from: string | undefined): { name: string; address: string; differs: boolean } {
  const raw = (fromName ?? "").trim();
  const m = /^(.*?)\s*<([^>]*)>\s*$/.exec(raw);
  let name = m ? m[1] : raw;
  let address = m ? m[2].trim() : "";
  name = name.replace(/^"(.*)"$/, "$1").trim();
  if (!address && name.includes("@")) {
    address = name;
    name = "";
  }
  if (name.includes("@") && !name.includes(" ")) name = "";
  if (!address) address = from ?? "";
  return { name, address, differs: !!from && address.toLowerCase() !== from.toLowerCase() };
}

/** Why a row cannot be released, for its disabled button's tooltip. */
export function releaseRefusal(it: QItem): string | null {
  if (it.can_release && it.qid) return null;
  return it.risk === "high" || it.type === "virus" ? t("Yüksek riskli posta serbest bırakılamaz") : t("Bu posta serbest bırakılamaz");
}

export const DELETE_BATCH = 25;

export function batches<T>(ids: T[], size = DELETE_BATCH): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < ids.length; i += size) out.push(ids.slice(i, i + size));
  return out;
}

/** Deletes in batches; a failed request counts its whole batch as failed. */
export async function deleteInBatches<T>(
  ids: T[],
  send: (batch: T[]) => Promise<{ deleted?: unknown[]; failed?: unknown[] }>,
): Promise<{ deleted: number; failed: number; firstError: unknown }> {
  let deleted = 0;
  let failed = 0;
  let firstError: unknown = null;
  for (const b of batches(ids)) {
    try {
      const r = await send(b);
      deleted += r?.deleted?.length ?? 0;
      failed += r?.failed?.length ?? 0;
    } catch (e) {
      failed += b.length;
      if (firstError === null) firstError = e;
    }
  }
  return { deleted, failed, firstError };
}

/** The pattern of a trusted domain: `*@domain`. */
export const domainPattern = (address: string) => `*@${address.split("@")[1] ?? ""}`;
