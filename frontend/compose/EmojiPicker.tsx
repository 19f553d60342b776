// The emoji picker of the compose toolbar: a recent tab (kept in this
// browser) and five fixed sets. Choosing an emoji hands it to the editor and
// puts it first in the recent list.
import { useEffect, useRef, useState } from "react";
import { t } from "../core/i18n";
import { KEYS, readText, writeJson } from "../core/storage";
import { EMOJI_SETS, parseRecent, pushRecent } from "./editorFormat";

const RECENT = "Son kullanılanlar";

const readRecent = () => parseRecent(readText(KEYS.emojiRecent));

export function EmojiPicker({ onPick, onClose }: { onPick: (emoji: string) => void; onClose: () => void }) {
  const [recent, setRecent] = useState(readRecent);
  const [tab, setTab] = useState(() => (recent.length ? RECENT : EMOJI_SETS[0].label));
  const ref = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const down = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node) && !(e.target as Element).closest?.("[data-emoji-toggle]")) onClose();
    };
    // The focus stays in the editor while the picker is open: Escape is caught here.
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      onClose();
    };
    document.addEventListener("mousedown", down, true);
    document.addEventListener("keydown", key, true);
    return () => {
      document.removeEventListener("mousedown", down, true);
      document.removeEventListener("keydown", key, true);
    };
  }, [onClose]);

  const tabs = [...(recent.length ? [{ label: RECENT, list: recent }] : []), ...EMOJI_SETS];
  const shown = tabs.find((x) => x.label === tab) ?? tabs[0];
  const pick = (e: string) => {
    const next = pushRecent(recent, e);
    setRecent(next);
    writeJson(KEYS.emojiRecent, next);
    onPick(e);
  };

  return (
    <div
      ref={ref}
      className="editor-pop emoji-picker"
      role="dialog"
      aria-label={t("Emoji seç")}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          onClose();
        }
      }}
    >
      <div className="emoji-tabs" role="tablist">
        {tabs.map((x) => (
          <button key={x.label} type="button" role="tab" aria-selected={x.label === shown.label} onMouseDown={(e) => e.preventDefault()} onClick={() => setTab(x.label)}>
            {t(x.label)}
          </button>
        ))}
      </div>
      <div className="emoji-grid" role="tabpanel" aria-label={t(shown.label)}>
        {shown.list.map((e) => (
          <button key={e} type="button" className="emoji" title={e} onMouseDown={(ev) => ev.preventDefault()} onClick={() => pick(e)}>
            {e}
          </button>
        ))}
      </div>
    </div>
  );
}
