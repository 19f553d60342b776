// The compose panel's title bar: its title, a note while it moves to a window of its own,
// and the buttons to pop it out, minimise or restore, maximise and close.

import type { Dispatch, PointerEvent as ReactPointerEvent, SetStateAction } from "react";
import { t } from "../core/i18n";
import type { PanelRole } from "./ComposePanel";
import { PopOutIcon } from "./icons";

export interface PanelHeadProps {
  role: PanelRole;
  title: string;
  floating: boolean;
  maxed: boolean;
  setMaxed: Dispatch<SetStateAction<boolean>>;
  startDrag: (e: ReactPointerEvent<HTMLElement>) => void;
  onClose: () => void;
}

export function PanelHead({ role, title, floating, maxed, setMaxed, startDrag, onClose }: PanelHeadProps) {
  return (
    <header
      className={`compose-head${floating ? " movable" : ""}`}
      onClick={() => role.minimised && role.setMinimised(false)}
      onPointerDown={startDrag}
      onDoubleClick={(e) => {
        if (role.fill || role.minimised || (e.target as HTMLElement).closest("button")) return;
        setMaxed((m) => !m);
      }}
    >
      <span className="compose-title">{title}</span>
      {role.moving && <span className="compose-moving">{t("Ayrı pencerede açılıyor…")}</span>}
      {role.popOut && !role.minimised && !role.moving && (
        <button type="button" title={t("Ayrı pencerede aç")} aria-label={t("Ayrı pencerede aç")} onClick={() => role.popOut?.()}>
          <PopOutIcon />
        </button>
      )}
      {role.fill ? null : role.minimised ? (
        <button type="button" title={t("Geri getir")} aria-label={t("Geri getir")} onClick={(e) => (e.stopPropagation(), role.setMinimised(false))}>
          ▴
        </button>
      ) : (
        <button type="button" title={t("Küçült (Esc)")} aria-label={t("Küçült (Esc)")} onClick={() => role.setMinimised(true)}>
          ▾
        </button>
      )}
      {!role.fill && !role.minimised && (
        <button type="button" title={maxed ? t("Eski boyut") : t("Büyüt")} aria-label={maxed ? t("Eski boyut") : t("Büyüt")} onClick={() => setMaxed((m) => !m)}>
          {maxed ? "❐" : "□"}
        </button>
      )}
      <button type="button" title={t("Kapat")} aria-label={t("Kapat")} onClick={(e) => (e.stopPropagation(), onClose())}>
        ×
      </button>
    </header>
  );
}
