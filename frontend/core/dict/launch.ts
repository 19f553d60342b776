// Launch requests and the EML viewer.
import type { Dictionary } from "../i18n";

const launch: Dictionary = {
  "E-posta bağlantısı çok uzun": "The email link is too long",
  "Posta dosyası okunamadı": "The email file could not be read",
  "E-posta dosyası": "Email file",
  "Bu posta bilgisayarınızdaki bir dosyadan açıldı ({name}). Gönderen bilgisi doğrulanamaz.":
    "This message was opened from a file on your computer ({name}). The sender can't be verified.",
  "Açılıyor…": "Opening…",
  "Bu dosya okunamadı; geçerli bir e-posta dosyası değil.": "This file couldn't be read; it isn't a valid email file.",
  "Bu bağlantı dosyadan açılan bir postada: {host}": "This link is in a message opened from a file: {host}",
};

export default launch;
