// The storage and sending section's pure pieces: a folder's title and the
// reasons mail is held back.

/** A folder's title: the leading INBOX and its dot removed; the inbox itself by its name. */
export function folderTitle(path: string, inboxName: string): string {
  if (path.toUpperCase() === "INBOX") return inboxName;
  return path.replace(/^INBOX[./]/i, "");
}

/** Reason code → [title, hint]. */
export const HELD_REASONS: Record<string, [string, string]> = {
  EMAIL_LIMIT_EXCEEDED: ["Günlük hesap sınırı aşıldı", "Sınır gece yenilenir; acil gönderim için destek ile iletişime geçin."],
  DOMAIN_LIMIT_EXCEEDED: ["Alan adının günlük sınırı aşıldı", "Alan adındaki tüm hesapların toplam sınırı doldu; gece yenilenir."],
  EMAIL_SUSPENDED: ["Hesap gönderime kapalı", "Hesabınız askıda olduğu için gönderilmedi."],
  DOMAIN_SUSPENDED: ["Alan adı gönderime kapalı", "Alan adınız askıda olduğu için gönderilmedi."],
  FROM_NAME_NOT_ALLOWED: ["Gönderen adı uygun değil", "Gönderen adında izin verilmeyen bir ifade ya da karakter var; Kimlikler ve imzalar'dan düzeltin."],
  AUTH_MISMATCH: ["Gönderen adresi uyuşmuyor", "Posta, giriş yaptığınız hesaptan farklı bir adres adına gönderilmeye çalışıldı."],
  NO_AUTHENTICATION: ["Kimlik doğrulaması yok", "Posta programınızda giden sunucu (SMTP) için kullanıcı adı ve şifre açık olmalı."],
  NIGHT_HOURS_RESTRICTION: ["Gece gönderim kısıtı", "Belirtilen saatlerde gönderim yapılamaz; sabah tekrar deneyin."],
  TOO_MANY_RECIPIENTS: ["Çok fazla alıcı", "Tek postada izin verilenden fazla alıcı var; listeyi bölün ya da toplu gönderim servisi kullanın."],
  BOUNCE_SUPPRESSED: ["Alıcı adresi geri dönüyor", "Bu adrese giden postalar daha önce teslim edilemedi; adresi kontrol edin."],
  PROTECTED_DOMAIN: ["Korumalı alan adı", "Bu alan adı adına yalnız kendi sunucusundan gönderim yapılabilir."],
  VIRUS: ["Zararlı içerik", "Postada virüs ya da zararlı bağlantı bulundu."],
  SPAM: ["İstenmeyen posta şüphesi", "Posta, spam filtresine takıldı."],
};
