// The mail screen's frame: top bar, bars and regions.
import type { Dictionary } from "../i18n";

const mail: Dictionary = {
  "Postalarda ara: gönderen, konu, içerik…": "Search mail: sender, subject, content…",
  "Aramayı temizle": "Clear search",
  "Bu ağdan erişim kapalı": "Access blocked from this network",
  "Bu hesap yalnız şirket ağından kullanılabilir. Şirket ağına bağlanınca kendiliğinden açılır.":
    "This account can only be used from the company network. It opens by itself once you connect to the company network.",
  Çevrimdışı: "Offline",
  "Kenar çubuğunu kapat": "Close side bar",
  "Kenar çubuğunu aç (hava, döviz, haberler…)": "Open side bar (weather, exchange rates, news…)",
  "Şifreniz değişmiş": "Your password has changed",
  "{email} için yeniden giriş yapmadan postalar yüklenemez.": "Messages for {email} can't load until you sign in again.",
  "Yeniden giriş yap": "Sign in again",
  "Uygulama bölümleri": "App sections",
  Posta: "Mail",
  Takvim: "Calendar",
  Görevler: "Tasks",
  Kişiler: "Contacts",
  "Klasör menüsü": "Folder menu",
  "Posta listesi": "Message list",
  "Okuma ekranı": "Reading pane",
  "Okuma bölmesi": "Reading pane",
  "Yazma penceresi": "Compose window",
  // The alert bar about sent mail.
  "Yanıt gelmedi": "No reply yet",
  "{when} tarihinde {to} adresine gönderdiğiniz": "Your message to {to} on {when},",
  " mailine henüz yanıt gelmedi.": " has had no reply yet.",
  "Yanıt Spam klasöründe": "Reply is in Spam",
  " mailinize gelen yanıt Spam klasörüne düşmüş.": ": the reply to it landed in the Spam folder.",
  "Postayı aç": "Open message",
  "Yanıtı aç": "Open reply",
};

export default mail;
