// The quick reply box under a message.
import type { Dictionary } from "../i18n";

const quickReply: Dictionary = {
  "{name} adlı kişiye yanıt yazın…": "Write a reply to {name}…",
  "(gönderen yok)": "(no sender)",
  İlet: "Forward",
  "Hızlı yanıt": "Quick reply",
  Yanıtla: "Reply",
  "Tümünü yanıtla": "Reply all",
  Yanıt: "Reply",
  "Kime: {x}": "To: {x}",
  "Bilgi: {x}": "Cc: {x}",
  "Yanıtınızı yazın…": "Write your reply…",
  Gönder: "Send",
  "İmza bilgisi yükleniyor…": "Loading signature details…",
  "Tam pencerede aç": "Open in full window",
  Vazgeç: "Cancel",
  "İmzanız ve alıntı eklenir": "Your signature and the quote are added",
  "Alıntı eklenir": "The quote is added",
  "Yanıtlanacak adres bulunamadı; tam pencerede açıp alıcı ekleyin": "No address to reply to; open the full window and add a recipient",
  "Geçersiz adres: {addr}": "Invalid address: {addr}",
  "Hesabınız şu an gönderime kapalı. Destek ile iletişime geçin.": "Sending is currently disabled for your account. Please contact support.",
  "Geri dönen adres": "Bouncing address",
  "{addr} adresine gönderilen postalar daha önce geri döndü ({reason}). Yine de gönderilsin mi?":
    "Messages sent to {addr} have bounced before ({reason}). Send anyway?",
  "Yine de gönder": "Send anyway",
  "Ek eklemeyi unutmuş olabilir misiniz?": "Did you forget to attach something?",
  "Metinde bir ekten söz ediyorsunuz ama posta eksiz.": "The text mentions an attachment, but the message has none.",
  "Eksiz gönder": "Send without",
  "Ek ekle": "Add attachment",
  "Yanıt silinsin mi?": "Discard the reply?",
  "Yazdığınız metin kaybolur.": "The text you wrote will be lost.",
  Sil: "Delete",
};

export default quickReply;
