// The frame of a compose panel: maximising, dragging it by its head,
// resizing it by its edges (the size is remembered), and dropping files on it.

import { useEffect, useRef, useState, type CSSProperties, type DragEvent, type PointerEvent as ReactPointerEvent } from "react";
import { KEYS, readJson, writeJson } from "../core/storage";
import { followPointer } from "../core/ui";
import type { PanelRole } from "./ComposePanel";
import { clampDrag, clampToWindow, MAX_INSET, readStoredSize, resizeRect, sizeToStore, type Edge, type Point } from "./panelFrame";

export function usePanelFrame(role: PanelRole, onFiles: (files: File[]) => void) {
  const [maxed, setMaxed] = useState(!!role.fill || !!role.startMaximised);
  const [pos, setPos] = useState<Point | null>(null);
  const [size, setSize] = useState(() => readStoredSize(readJson(KEYS.composePanelSize)));
  const [dropping, setDropping] = useState(false);
  const dragDepth = useRef(0);
  const panelEl = useRef<HTMLElement>(null);
  const floating = !role.fill && !role.minimised && !maxed;
  const winSize = () => ({ width: window.innerWidth, height: window.innerHeight });
  const placed = pos !== null;

  // A dragged panel is pulled back into a window that became smaller.
  useEffect(() => {
    if (!placed) return;
    const h = () => setPos((p) => (p ? clampToWindow(p, winSize()) : p));
    addEventListener("resize", h);
    return () => removeEventListener("resize", h);
  }, [placed]);

  const startDrag = (e: ReactPointerEvent<HTMLElement>) => {
    const el = panelEl.current;
    if (!floating || !el || e.button !== 0 || (e.target as HTMLElement).closest("button, select, input, a")) return;
    const r = el.getBoundingClientRect();
    followPointer(e, (dx, dy) => {
      if (dx || dy) setPos(clampDrag({ left: r.left + dx, top: r.top + dy }, winSize()));
    });
  };

  const startResize = (edge: Edge) => (e: ReactPointerEvent<HTMLElement>) => {
    const el = panelEl.current;
    if (!floating || !el || e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    role.raise();
    const r = el.getBoundingClientRect();
    const start = { left: r.left, top: r.top, width: r.width, height: r.height };
    let last = start;
    followPointer(
      e,
      (dx, dy) => {
        last = resizeRect(start, edge, dx, dy, winSize());
        setPos({ left: last.left, top: last.top });
        setSize({ w: last.width, h: last.height });
      },
      () => {
        if (last !== start) writeJson(KEYS.composePanelSize, sizeToStore(last.width, last.height));
      },
    );
  };

  const hasFiles = (e: DragEvent) => [...(e.dataTransfer?.types ?? [])].includes("Files");
  const dropHandlers = role.minimised
    ? {}
    : {
        onDragEnter: (e: DragEvent) => {
          if (!hasFiles(e)) return;
          e.preventDefault();
          dragDepth.current++;
          setDropping(true);
        },
        onDragOver: (e: DragEvent) => {
          if (!hasFiles(e)) return;
          e.preventDefault();
          e.dataTransfer.dropEffect = "copy";
        },
        onDragLeave: (e: DragEvent) => {
          if (!hasFiles(e)) return;
          dragDepth.current = Math.max(0, dragDepth.current - 1);
          if (!dragDepth.current) setDropping(false);
        },
        onDrop: (e: DragEvent) => {
          if (!hasFiles(e)) return;
          e.preventDefault();
          dragDepth.current = 0;
          setDropping(false);
          onFiles([...e.dataTransfer.files]);
        },
      };

  const zIndex = 20 + role.z;
  const sized: CSSProperties = size ? { width: size.w, height: size.h, maxWidth: "100vw", maxHeight: "100vh" } : {};
  const frameStyle: CSSProperties | undefined = role.fill
    ? undefined
    : role.minimised
      ? { right: role.offset, zIndex }
      : maxed
        ? { left: MAX_INSET, top: MAX_INSET, right: MAX_INSET, bottom: MAX_INSET, width: "auto", height: "auto", maxWidth: "none", maxHeight: "none", zIndex }
        : pos
          ? { left: pos.left, top: pos.top, ...sized, zIndex }
          : { right: role.offset, bottom: role.offset, ...sized, ...(size ? { maxWidth: `calc(100vw - ${role.offset}px)`, maxHeight: `calc(100vh - ${role.offset}px)` } : {}), zIndex };


  return { maxed, setMaxed, panelEl, floating, size, startDrag, startResize, dropHandlers, dropping, frameStyle };
}
