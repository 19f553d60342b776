// Send queue, compose windows, relayed sends, keeping panels across a reload, leaving the application.
import type { Dictionary } from "../i18n";

const composeWindows: Dictionary = {
  // moving a panel into a window of its own
  "Ayrı pencerede aç": "Open in a separate window",
  "Ayrı pencerede açılıyor…": "Opening in a separate window…",
  "Ayrı pencere açılamadı; posta bu pencerede kaldı.": "The separate window couldn't be opened; the message stayed in this window.",
  "Posta bu pencereye aktarılamadı.": "The message couldn't be moved to this window.",
  "Açık postalar": "Open messages",
  // relayed sends
  "İptal ediliyor…": "Cancelling…",
  "İptal için geç kalındı; posta gönderiliyor.": "Too late to cancel; the message is being sent.",
  "Gönderim doğrulanamadı; Gönderilenler klasörünü kontrol edin.": "The send couldn't be confirmed; check the Sent folder.",
  "İptal doğrulanamadı; postanın gidip gitmediğini Gönderilenler klasöründen kontrol edin.":
    "The cancellation couldn't be confirmed; check the Sent folder to see whether the message went out.",
  "Ana Orvane penceresi kapalı; önce onu açın": "The main Orvane window is closed; open it first",
  // a message window with an open reply
  "Açık yanıtınız var: önce gönderin, taslak olarak kaydedin ya da kapatın": "You have an open reply: send it, save it as a draft or close it first",
  "Geçersiz istek": "Invalid request",
  // leaving the application
  "Bekleyen posta gönderiliyor, ardından uygulama kapanacak…": "Sending the waiting mail, then the app will close…",
  "Yazdıklarınız taslak olarak kaydediliyor, ardından uygulama kapanacak…": "Saving what you wrote as drafts, then the app will close…",
  "Taslaktaki ekler yüklenemedi": "The draft's attachments could not be loaded",
  "Devam ederseniz posta, taslaktaki {n} ek OLMADAN kaydedilir/gönderilir.": "If you go on, the message is saved/sent WITHOUT the draft's {n} attachments.",
  "Eksiz devam et": "Go on without them",
  "{n} ek": "{n} attachments",
  "Zamanlı gönder": "Send later",
  "Bu akşam": "This evening",
  "Yarın sabah": "Tomorrow morning",
  "Yarın öğleden sonra": "Tomorrow afternoon",
  "Pazartesi sabah": "Monday morning",
  "Tarih ve saat seç…": "Pick date and time…",
  "Ne zaman gönderilsin?": "When should it be sent?",
  "Gelecekteki bir zaman seçin (en çok 1 yıl).": "Pick a time in the future (at most 1 year).",
  Zamanla: "Schedule",
  "Zamanlandı: {when}": "Scheduled: {when}",
};

export default composeWindows;
