// Preferences: language, date words and the appearance choices.
import type { Dictionary } from "../i18n";

const prefs: Dictionary = {
  "Otomatik (cihaz dili)": "Automatic (device language)",
  Dün: "Yesterday",
  "Bugün {time}": "Today {time}",
  "Yarın {time}": "Tomorrow {time}",
  Tema: "Theme",
  Sistem: "System",
  // "Açık" is "Light" for a theme and "On" for a switch.
  Açık: (v) => (v.ctx === "tema" ? "Light" : "On"),
  Koyu: "Dark",
  Kapalı: "Off",
  // accent colours
  Mavi: "Blue",
  Lacivert: "Navy",
  Yeşil: "Green",
  Mor: "Purple",
  Turuncu: "Orange",
  Bordo: "Burgundy",
  Gri: "Gray",
  // interface fonts
  Varsayılan: "Default",
  "Georgia (tırnaklı)": "Georgia (serif)",
  // backgrounds
  Yok: "None",
  Gökyüzü: "Sky",
  Deniz: "Sea",
  Orman: "Forest",
  "Gün batımı": "Sunset",
  Lavanta: "Lavender",
  Gece: "Night",
  Kum: "Sand",
  // built-in templates
  "Teklif gönderimi": "Sending a quote",
  "Toplantı onayı": "Meeting confirmation",
};

export default prefs;
