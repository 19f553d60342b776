// The move menu: the folders a message can go to, with a search field when
// there are more than eight of them.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { t } from "../core/i18n";
import { popoverPlace, usePopover } from "../core/ui";
import { displayName, moveTargets, type Folder } from "./folders";

export interface PickerOptions {
  folders: Folder[];
  sources: string[];
  lite: boolean;
  exclude?: (f: Folder) => boolean;
  onPick: (f: Folder) => void;
}

interface Open extends PickerOptions {
  x: number;
  y: number;
  opener: HTMLElement | null;
}

let current: Open | null = null;
const subs = new Set<() => void>();
const set = (v: Open | null) => {
  current = v;
  subs.forEach((f) => f());
};

export function openMovePicker(at: HTMLElement | { x: number; y: number }, opts: PickerOptions): void {
  set({ ...opts, ...popoverPlace(at) });
}

export function MovePickerHost() {
  const o = useSyncExternalStore(
    (f) => {
      subs.add(f);
      return () => subs.delete(f);
    },
    () => current,
  );
  if (!o) return null;
  return <Picker key={`${o.x},${o.y}`} o={o} />;
}

function Picker({ o }: { o: Open }) {
  const [q, setQ] = useState("");
  const ref = useRef<HTMLDivElement>(null);
  const all = useMemo(() => moveTargets(o.folders, { sources: o.sources, lite: o.lite, exclude: o.exclude }), [o]);
  const list = useMemo(() => (q ? moveTargets(o.folders, { sources: o.sources, lite: o.lite, exclude: o.exclude, query: q }) : all), [o, q, all]);
  const withSearch = all.length > 8;
  const done = usePopover(ref, () => set(null), { opener: o.opener });
  useEffect(() => {
    (ref.current?.querySelector("input, [role=menuitem]") as HTMLElement | null)?.focus();
  }, []);
  const pick = (f: Folder) => {
    done(true);
    o.onPick(f);
  };
  return (
    <div
      ref={ref}
      className="menu move-picker"
      role="menu"
      aria-label={t("Taşı")}
      style={{ left: Math.min(o.x, innerWidth - 260), top: Math.min(o.y, innerHeight - 320) }}
    >
      <div className="menu-header">{t("Taşı")}</div>
      {withSearch && (
        <input
          className="move-search"
          placeholder={t("Klasör ara…")}
          aria-label={t("Klasör ara…")}
          value={q}
          onChange={(e) => setQ(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && list[0]) pick(list[0]);
          }}
        />
      )}
      {list.length === 0 && <div className="menu-empty">{t("Bu adla klasör yok")}</div>}
      {list.map((f) => (
        <div
          key={f.path}
          role="menuitem"
          tabIndex={-1}
          className="menu-item"
          onClick={() => pick(f)}
          onKeyDown={(e) => {
            if (e.key === "Enter") pick(f);
          }}
        >
          <span className="menu-check" />
          <span>{displayName(f)}</span>
        </div>
      ))}
    </div>
  );
}
