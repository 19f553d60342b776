// Parts of a message shown around its body: the note that the body is not shown whole, and
// the messages attached to it (a forward as attachment, the entries of a digest), each with
// its headers and its body in a frame of its own.

import { formatDate, formatTime } from "../core/datetime";
import { t } from "../core/i18n";
import { BodyFrame } from "./BodyFrame";
import type { Address } from "./listModel";
import type { AttachedMessage } from "./queries";

const who = (a: Address) => (a.name ? `${a.name} <${a.address ?? ""}>` : a.address ?? "");

function when(iso: string | null | undefined): string {
  if (!iso) return "";
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? "" : `${formatDate(d)} ${formatTime(d)}`;
}

/** The service cut the body (too large, or too costly to prepare): the whole of it is in the .eml. */
export function BodyCutNote({ onSave }: { onSave: () => void }) {
  return (
    <div className="banners">
      <div className="banner" role="note" data-banner="body-cut">
        {t("Postanın gövdesi çok büyük ya da karmaşık; tamamı gösterilmiyor.")}
        <button type="button" onClick={onSave}>
          {t("İndir (.eml)")}
        </button>
      </div>
    </div>
  );
}

export function AttachedMessages({
  messages,
  ...frame
}: {
  messages?: AttachedMessage[];
  remote: boolean;
  textSize: "small" | "normal" | "large";
  onLink: (href: string, text: string, disguised: boolean) => void;
  onHover: (href: string | null) => void;
}) {
  if (!messages?.length) return null;
  return (
    <div className="attached-messages">
      {messages.map((m, i) => {
        const rows: Array<[string, string]> = [
          [t("Kimden"), m.from ? who(m.from) : t("(gönderen yok)")],
          [t("Kime"), (m.to ?? []).map(who).join(", ")],
          [t("Bilgi"), (m.cc ?? []).map(who).join(", ")],
          [t("Tarih"), when(m.date)],
        ];
        return (
          <section key={i} className="attached-message" data-depth={m.depth ?? 1} aria-label={t("Ekli posta")}>
            <div className="attached-label">{t("Ekli posta")}</div>
            <h3>{m.subject || t("(konu yok)")}</h3>
            <dl>
              {rows
                .filter(([, v]) => v)
                .map(([k, v]) => (
                  <div key={k}>
                    <dt>{k}</dt>
                    <dd>{v}</dd>
                  </div>
                ))}
            </dl>
            <BodyFrame html={m.html} text={m.text} {...frame} />
          </section>
        );
      })}
    </div>
  );
}
