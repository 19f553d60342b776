// The checks a message passes before it leaves (sent now or later), in their
// order: draft attachments still loading, recipients, addresses that look
// wrong, a suspended account, addresses known to bounce, an empty subject and
// an attachment mentioned but missing. Each question goes through `ask`; the
// panel supplies the dialogs and what a check needs to know.

import { t } from "../core/i18n";
import type { ConfirmOptions, ConfirmResult } from "../core/ui";
import { applyFixes, checkAddress, mentionsAttachment } from "./model";

export type Fields = { to: string[]; cc: string[]; bcc: string[] };

export interface SendCheckInput {
  fields: Fields;
  subject: string;
  /** The account may not send at the moment. */
  suspended: boolean;
  /** Own attachments or kept attachments of the source. */
  hasAttachments: boolean;
  /** The message's text, for the forgotten-attachment check. */
  text: string;
}

export interface SendCheckDeps {
  /** The attachments of a continued draft: true when the send may go on. */
  draftAttachments: () => Promise<boolean>;
  /** The addresses among these that bounced before, with the reason. */
  bouncing: (addresses: string[]) => Promise<Array<{ address: string; reason: string }>>;
  ask: (o: ConfirmOptions) => Promise<ConfirmResult>;
  /** A check that stops the message with this text. */
  refuse: (text: string) => void;
  /** The suggested fixes were taken: the fields now read so. */
  fixed: (f: Fields) => void;
  /** "Ek ekle": open the file picker. */
  addFiles: () => void;
}

/** The text of the address check for `a`, or null when it has nothing to say. */
export function problemText(a: string): string | null {
  const p = checkAddress(a);
  return p ? t(p.text, p.vars) : null;
}

/** The fields to send with (fixes applied), or null when the message stays. */
export async function runSendChecks(input: SendCheckInput, deps: SendCheckDeps): Promise<Fields | null> {
  const refuse = (text: string) => (deps.refuse(text), null);
  if (!(await deps.draftAttachments())) return null;
  let fields = input.fields;
  const all = [...fields.to, ...fields.cc, ...fields.bcc];
  if (!all.length) return refuse(t("En az bir alıcı ekleyin"));
  const bad = all.find((a) => checkAddress(a)?.severity === "bad");
  if (bad) return refuse(t("Geçersiz adres: {a} — {why}", { a: bad, why: problemText(bad) ?? "" }));
  const warned = all.filter((a) => checkAddress(a)?.severity === "warn");
  if (warned.length) {
    const fixable = warned.some((a) => checkAddress(a)?.fix);
    const lines = warned.map((a) => {
      const p = checkAddress(a)!;
      return `${a}: ${t(p.text, p.vars)}${p.fix ? ` ${t("Önerilen: {fix}", { fix: p.fix })}` : ""}`;
    });
    const r = await deps.ask({
      title: t("Adreste yazım hatası olabilir"),
      text: lines.join("\n"),
      confirmLabel: fixable ? t("Düzelt ve gönder") : t("Yine de gönder"),
      extra: fixable ? { label: t("Olduğu gibi gönder"), value: "asis" } : undefined,
    });
    if (!r) return null;
    if (r === true && fixable) {
      fields = applyFixes(fields);
      deps.fixed(fields);
    }
  }
  if (input.suspended) return refuse(t("Hesabınız şu an gönderime kapalı. Destek ile iletişime geçin."));
  const bouncing = await deps.bouncing([...fields.to, ...fields.cc, ...fields.bcc]);
  if (bouncing.length) {
    const ok = await deps.ask({
      title: t("Geri dönen adres"),
      text: t("{list} adresine gönderilen postalar daha önce geri döndü ({reason}). Yine de gönderilsin mi?", {
        list: bouncing.map((b) => b.address).join(", "),
        reason: bouncing[0].reason,
      }),
      confirmLabel: t("Yine de gönder"),
    });
    if (!ok) return null;
  }
  if (!input.subject.trim()) {
    const ok = await deps.ask({
      title: t("Konu boş"),
      text: t("Konusu olmayan postalar alıcıda spam'e düşebilir. Yine de gönderilsin mi?"),
      confirmLabel: t("Gönder"),
    });
    if (!ok) return null;
  }
  if (!input.hasAttachments && mentionsAttachment(input.text)) {
    const r = await deps.ask({
      title: t("Ek eklemeyi unutmuş olabilir misiniz?"),
      text: t("Metinde bir ekten söz ediyorsunuz ama posta eksiz."),
      confirmLabel: t("Eksiz gönder"),
      extra: { label: t("Ek ekle"), value: "add" },
    });
    if (r === "add") deps.addFiles();
    if (r !== true) return null;
  }
  return fields;
}
