// The mail view's regions as the mail screen places them: the folder menu,
// and the message list beside (or above) the reading pane.

import "./mail.css";
import { updateSettings, useSettings } from "../core/settings";
import { useShell } from "../core/shell";
import { t } from "../core/i18n";
import { followPointer } from "../core/ui";
import { MessageList } from "./MessageList";
import { MovePickerHost } from "./MovePicker";
import { OrganiseHost } from "./organiseUi";
import { ReadingPane } from "./ReadingPane";

export { FolderMenu, MenuSplitter } from "./FolderMenu";

/** The list region; a new folder or view starts it afresh (checks, tabs and toggles reset). */
export function ListRegion() {
  const shell = useShell();
  const s = useSettings();
  const v = shell.view.kind === "mail" ? shell.view : null;
  const key = `${shell.acc?.id}|${v?.folder}|${v?.virtual ?? ""}|${v?.label ?? ""}`;
  const bottom = s.uiMode !== "lite" && s.readingPane === "bottom";
  const size = bottom ? { height: s.listHeight } : { width: s.listWidth };
  return (
    <>
      <section className="message-list" data-slot="message-list" aria-label={t("Posta listesi")} style={size}>
        <MessageList key={key} />
      </section>
      <ListSplitter bottom={bottom} />
      <MovePickerHost />
      <OrganiseHost account={shell.acc?.id ?? ""} />
    </>
  );
}

function ListSplitter({ bottom }: { bottom: boolean }) {
  const s = useSettings();
  const onDown = (e: React.PointerEvent) => {
    const from = bottom ? s.listHeight : s.listWidth;
    followPointer(e, (dx, dy) => {
      if (bottom) updateSettings({ listHeight: Math.max(140, Math.min(innerHeight - 220, from + dy)) });
      else updateSettings({ listWidth: Math.max(300, Math.min(700, from + dx)) });
    });
  };
  return (
    <div
      className={`splitter${bottom ? " horizontal" : ""}`}
      role="separator"
      aria-orientation={bottom ? "horizontal" : "vertical"}
      aria-label={bottom ? t("Liste yüksekliği") : t("Liste genişliği")}
      onPointerDown={onDown}
      onDoubleClick={() => updateSettings(bottom ? { listHeight: 320 } : { listWidth: 390 })}
    />
  );
}

export function PaneRegion() {
  return (
    <section className="reading-pane" data-slot="reading-pane" aria-label={t("Okuma ekranı")}>
      <ReadingPane />
    </section>
  );
}
