// The settings area: navigation, shared controls and the sections' texts.
import type { Dictionary } from "../i18n";

const settings: Dictionary = {
  Genel: "General",
  "Tarih ve saat": "Date and time",
  Hesaplar: "Accounts",
  "Posta kutusu": "Mailbox",
  Klasörler: "Folders",
  Kurallar: "Rules",
  "Kimlikler ve imzalar": "Identities and signatures",
  Şablonlar: "Templates",
  Bildirimler: "Notifications",
  "VIP gönderenler": "VIP senders",
  "Güvenilen / engellenen": "Trusted / blocked",
  "Güvenlik ve oturumlar": "Security and sessions",
  "Alan adı güvenliği": "Domain security",
  "Ortak imza": "Shared signature",
  "Depolama ve gönderim": "Storage and sending",
  "Kenar çubuğu": "Sidebar",
  "Dosya deposu": "File store",
  "Klavye kısayolları": "Keyboard shortcuts",
  Hakkında: "About",
  "Hesaba bağlı ayarlar bu hesap için geçerli. Değiştirmek için sol üstteki hesap adına tıklayın.":
    "Account-specific settings apply to this account. To switch, click the account name at the top left.",
};

export default settings;
