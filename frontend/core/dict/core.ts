// Boot, shared UI, the service client and the version gate.
import type { Dictionary } from "../i18n";

const core: Dictionary = {
  // service client
  "Sunucuya ulaşılamadı. İnternet bağlantınızı kontrol edin.": "Couldn't reach the server. Check your internet connection.",
  "Hata ({status})": "Error ({status})",
  "Beklenmeyen bir hata oluştu": "An unexpected error occurred",
  // boot
  Yükleniyor: "Loading",
  "Oturum kapalı. Ana Orvane penceresinden giriş yapın.": "Signed out. Sign in from the main Orvane window.",
  "Hesaplar yüklenemedi.": "Couldn't load the accounts.",
  "Giriş yap": "Sign in",
  "Orvane'de barındırılan e-posta adresinizle giriş yapın.": "Sign in with your email address hosted on Orvane.",
  // shared UI
  "{name} yüklenemedi.": "{name} couldn't be loaded.",
  "Beklenmeyen bir hata oluştu; uygulamanın diğer bölümleri çalışıyor.":
    "An unexpected error occurred; the rest of the app is still working.",
  "Yeniden dene": "Retry",
  Kapat: "Close",
  Vazgeç: "Cancel",
  Tamam: "OK",
  // version gate
  "Güncelleme gerekli": "Update required",
  "Kullandığınız sürüm artık desteklenmiyor. Devam etmek için Orvane {v} sürümüne güncelleyin.":
    "This version is no longer supported. Please update to Orvane {v} to continue.",
  "Orvane'in yeni sürümü hazır: {v}": "A new version of Orvane is ready: {v}",
  "Güncelleme birkaç saniye sürer; uygulama kapanıp yeniden açılır.":
    "Updating takes a few seconds; the app will close and reopen.",
  Sonra: "Later",
  "Bu sürüm için bir daha gösterme": "Don't show again for this version",
  "Şimdi güncelle": "Update now",
  "Mağazada aç": "Open in store",
  İndir: "Download",
  "Denetleniyor…": "Checking…",
  "İndiriliyor %{p}": "Downloading {p}%",
  "İndiriliyor…": "Downloading…",
  // launch requests
  "Posta dosyası çok büyük (en çok 40 MB)": "The email file is too large (40 MB max)",
};

export default core;
