// The chips of what the reading pane found in a message: its one-time code
// and its IBANs, each copied with one click.

import { useMemo } from "react";
import { t } from "../core/i18n";
import { detectCode } from "./codeDetect";
import type { PaneContext } from "./extensions";
import { findIbans, groupIban, visibleText } from "./iban";
import { copyLabelled, copyWithToast } from "./links";
import "./delivery.css";

export function InspectChips({ ctx }: { ctx: PaneContext }) {
  const d = ctx.detail;
  const found = useMemo(() => {
    const text = d.text ? d.text : d.html ? visibleText(d.html) : "";
    const ibanText = d.html ? visibleText(d.html) : (d.text ?? "");
    return { code: detectCode(d.subject ?? "", text), ibans: findIbans(ibanText) };
  }, [d.subject, d.text, d.html]);
  if (!found.code && !found.ibans.length) return null;
  return (
    <div className="inspect-chips" data-slot="codes">
      {found.code && (
        <span className="inspect-chip" data-code={found.code}>
          {t("Doğrulama kodu")} <code>{found.code}</code>
          <button type="button" onClick={() => void copyLabelled(found.code!, t("Kod"))}>
            {t("Kopyala")}
          </button>
        </span>
      )}
      {found.ibans.map((iban) => (
        <button key={iban} type="button" className="inspect-chip" title={t("IBAN'ı kopyala")} data-iban={iban} onClick={() => void copyWithToast(groupIban(iban))}>
          IBAN <code>{groupIban(iban)}</code>
        </button>
      ))}
    </div>
  );
}
