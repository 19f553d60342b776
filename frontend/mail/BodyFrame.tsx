// The isolated frame a message body is shown in (the reading pane's body and the bodies of
// attached messages): the service's sanitised HTML or the plain text, links handed to the
// caller, its height following its content.

import { useEffect, useMemo, useRef, useState } from "react";
import { useDarkTheme } from "../core/appearance";
import { t } from "../core/i18n";
import { contentHeight, FRAME_SANDBOX, frameDocument, linkOfEvent } from "./bodyFrame";
import { linkDisguised } from "./linkDisguise";

export function BodyFrame({
  html,
  text,
  remote,
  textSize,
  onLink,
  onHover,
}: {
  html?: string;
  text?: string;
  remote: boolean;
  textSize: "small" | "normal" | "large";
  /** `disguised`: an IBAN or telephone link drawn so that its text may not be what the reader sees. */
  onLink: (href: string, text: string, disguised: boolean) => void;
  onHover: (href: string | null) => void;
}) {
  const ref = useRef<HTMLIFrameElement>(null);
  const [height, setHeight] = useState(120);
  const dark = useDarkTheme();
  const doc = useMemo(() => frameDocument({ html, text }, { remote, textSize, dark }), [html, text, remote, textSize, dark]);
  const handlers = useRef({ onLink, onHover });
  handlers.current = { onLink, onHover };

  useEffect(() => {
    const frame = ref.current;
    if (!frame) return;
    let observer: ResizeObserver | null = null;
    const detach: Array<() => void> = [];
    const attach = () => {
      const d = frame.contentDocument;
      if (!d || !d.documentElement) return;
      const measure = () => setHeight(contentHeight(d));
      measure();
      const on = (target: EventTarget, type: string, fn: (e: Event) => void, capture = true) => {
        target.addEventListener(type, fn, capture);
        detach.push(() => target.removeEventListener(type, fn, capture));
      };
      on(d, "click", (e) => {
        const el = (e.target as Element)?.closest?.("a, area");
        if (!el) return;
        e.preventDefault();
        const link = linkOfEvent(e.target);
        if (link) handlers.current.onLink(link.href, link.text, /^\s*(iban|tel):/i.test(link.href) && linkDisguised(el));
      });
      on(d, "auxclick", (e) => e.preventDefault());
      on(d, "submit", (e) => e.preventDefault());
      on(d, "contextmenu", (e) => {
        if (!d.getSelection()?.toString()) e.preventDefault();
      });
      on(d, "mouseover", (e) => handlers.current.onHover(linkOfEvent(e.target)?.href ?? null));
      on(d, "mouseleave", () => handlers.current.onHover(null));
      on(d, "load", measure);
      if (typeof ResizeObserver !== "undefined") {
        observer = new ResizeObserver(measure);
        observer.observe(d.documentElement);
        // Not the frame itself: the document is at least as tall as the frame,
        // so measuring on every frame resize would grow it without end.
        if (d.body) observer.observe(d.body);
      }
    };
    frame.addEventListener("load", attach);
    if (frame.contentDocument?.readyState === "complete" && frame.contentDocument.body?.childNodes.length) attach();
    return () => {
      frame.removeEventListener("load", attach);
      observer?.disconnect();
      detach.forEach((f) => f());
    };
  }, [doc]);

  return (
    <iframe
      ref={ref}
      className={doc.slice(0, doc.indexOf("</style>")).includes("color-scheme:dark") ? "body-frame dark" : "body-frame"}
      title={t("Posta içeriği")}
      sandbox={FRAME_SANDBOX}
      referrerPolicy="no-referrer"
      srcDoc={doc}
      style={{ height, width: "100%", border: 0, display: "block" }}
    />
  );
}
