// The emoji picker of the compose toolbar: a recent tab (kept in this
// browser) and five fixed sets. Choosing an emoji hands it to the editor and
// puts it first in the recent list.
import { useRef, useState, type RefObject } from "react";
import { t } from "../core/i18n";
import { KEYS, readText, writeJson } from "../core/storage";
import { usePopover } from "../core/ui";
import { EMOJI_SETS, parseRecent, pushRecent } from "./editorFormat";

const RECENT = "Son kullanılanlar";

const readRecent = () => parseRecent(readText(KEYS.emojiRecent));

export function EmojiPicker({ onPick, onClose, toggle }: { onPick: (emoji: string) => void; onClose: () => void; toggle: RefObject<HTMLElement | null> }) {
  const [recent, setRecent] = useState(readRecent);
  const [tab, setTab] = useState(() => (recent.length ? RECENT : EMOJI_SETS[0].label));
  const ref = useRef<HTMLDivElement>(null);

  // The focus stays in the editor while the picker is open, so typing there leaves it open.
  usePopover(ref, onClose, { toggle, followsFocus: false });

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
