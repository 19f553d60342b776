// Keyboard shortcuts, the cheat sheet and what screen readers are told.
import type { Dictionary } from "../i18n";

const keyboard: Dictionary = {
  "Yeni posta": "New message",
  Ara: "Search",
  Yanıtla: "Reply",
  "Tümünü yanıtla": "Reply all",
  İlet: "Forward",
  Gönder: "Send",
  Arşivle: "Archive",
  Sil: "Delete",
  "Okundu / okunmadı": "Read / unread",
  "Yıldızla / yıldızı kaldır": "Star / unstar",
  "Konuşmayı aç / kapat": "Expand / collapse conversation",
  "Posta menüsü": "Message menu",
  "Tümünü seç": "Select all",
  "Sonraki / önceki": "Next / previous",
  "Aralık seç": "Select range",
  "Gelen kutusu": "Inbox",
  Karantina: "Quarantine",
  Takvim: "Calendar",
  Ayarlar: "Settings",
  "Bölgeler arasında geç": "Move between regions",
  "Kısayolları göster": "Show shortcuts",
  "Pencereyi kapat": "Close the window",
  "Klavye kısayolları": "Keyboard shortcuts",
  "Tek tuşlu kısayollar (R, A, F, C, #, /)": "Single-key shortcuts (R, A, F, C, #, /)",
  Kapat: "Close",
  "Yeni posta geldi": "New mail arrived",
  "{n} yeni posta geldi": "{n} new messages arrived",
};

export default keyboard;
