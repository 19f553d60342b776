// Names of the screens of the organizer, compose and administration areas.
import type { Dictionary } from "../i18n";

const areas: Dictionary = {
  Karantina: "Quarantine",
  Ayarlar: "Settings",
  Zamanlanmış: "Scheduled",
  "Kurulum sihirbazı": "Setup wizard",
  "E-posta dosyası": "Email file",
  "Kural oluştur": "Create rule",
  "Klasör araçları": "Folder tools",
};

export default areas;
