// New-mail and quarantine notifications.
import type { Dictionary } from "../i18n";

const live: Dictionary = {
  "Yeni posta": "New message",
  "(konu yok)": "(no subject)",
  "{n} yeni posta": "{n} new messages",
  Karantina: "Quarantine",
  "{n} şüpheli posta karantinaya alındı. İnceleyip istediğini serbest bırakabilirsin.": (v) =>
    Number(v.n) === 1
      ? "1 suspicious message was quarantined. Review and release it if you need to."
      : "{n} suspicious messages were quarantined. Review and release any you need.",
};

export default live;
