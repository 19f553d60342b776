// Shared UI: toasts, confirm dialogs, menus, error boundaries and the spinner.
// Toasts and confirms are reachable from plain code too (`toast.error(...)`,
// `await confirmDialog({...})`); the provider renders them.

import {
  Component,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type ErrorInfo,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
  type RefObject,
} from "react";
import { installModalFocus } from "./modalFocus";
import { markOnce } from "./marks";
import { errorText } from "./api";
import { currentLanguage, subscribeLanguage, t, useLanguage } from "./i18n";

// --- a tiny store --------------------------------------------------------------

function createStore<T>(initial: T) {
  let value = initial;
  const subs = new Set<() => void>();
  return {
    get: () => value,
    set(next: T) {
      value = next;
      for (const fn of [...subs]) fn();
    },
    subscribe(fn: () => void) {
      subs.add(fn);
      return () => subs.delete(fn);
    },
  };
}

// --- toasts ----------------------------------------------------------------------

export type ToastKind = "ok" | "error" | "info";
interface ToastItem {
  id: number;
  kind: ToastKind;
  text: string;
  action?: { label: string; run: () => void };
  ms: number;
}

const toasts = createStore<ToastItem[]>([]);
let toastSeq = 0;

function pushToast(kind: ToastKind, text: string, opts: { action?: ToastItem["action"]; ms?: number } = {}): number {
  const id = ++toastSeq;
  const ms = opts.ms ?? (kind === "error" ? 8000 : 5000);
  toasts.set([...toasts.get().slice(-4), { id, kind, text, action: opts.action, ms }]);
  return id;
}

// An error toast's text is of the language of its moment (often the service's
// own): a change of language clears it rather than leave it in the other one.
let toastLanguage = currentLanguage();
subscribeLanguage(() => {
  if (currentLanguage() === toastLanguage) return;
  toastLanguage = currentLanguage();
  toasts.set(toasts.get().filter((x) => x.kind !== "error"));
});

/** Puts a text on the clipboard; false when the page may not. */
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

/** The page's one way of showing results. Texts are shown as given (translate before). */
export const toast = {
  ok: (text: string, opts?: { action?: ToastItem["action"]; ms?: number }) => pushToast("ok", text, opts),
  info: (text: string, opts?: { action?: ToastItem["action"]; ms?: number }) => pushToast("info", text, opts),
  error: (text: string, opts?: { action?: ToastItem["action"]; ms?: number }) => pushToast("error", text, opts),
  dismiss: (id: number) => toasts.set(toasts.get().filter((x) => x.id !== id)),
};

function ToastView({ item }: { item: ToastItem }) {
  useEffect(() => {
    const h = setTimeout(() => toast.dismiss(item.id), item.ms);
    return () => clearTimeout(h);
  }, [item.id, item.ms]);
  return (
    <div className={`toast toast-${item.kind}`} role={item.kind === "error" ? "alert" : "status"}>
      <span>{item.text}</span>
      {item.action && (
        <button
          type="button"
          onClick={() => {
            toast.dismiss(item.id);
            item.action!.run();
          }}
        >
          {item.action.label}
        </button>
      )}
      <button type="button" className="toast-close" aria-label={t("Kapat")} onClick={() => toast.dismiss(item.id)}>
        ×
      </button>
    </div>
  );
}

function Toasts() {
  const list = useSyncExternalStore(toasts.subscribe, toasts.get);
  return (
    <div className="toasts" aria-live="polite">
      {list.map((x) => (
        <ToastView key={x.id} item={x} />
      ))}
    </div>
  );
}

// --- confirm dialogs -----------------------------------------------------------------

export interface ConfirmOptions {
  title: string;
  text?: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
  /** A third button; choosing it resolves with its value. */
  extra?: { label: string; value: string; danger?: boolean };
}
export type ConfirmResult = boolean | string;
interface PendingConfirm extends ConfirmOptions {
  resolve: (r: ConfirmResult) => void;
}

const confirms = createStore<PendingConfirm[]>([]);

/** Asks a question; resolves true (confirmed), false (cancelled) or the extra button's value. */
export function confirmDialog(opts: ConfirmOptions): Promise<ConfirmResult> {
  return new Promise((resolve) => confirms.set([...confirms.get(), { ...opts, resolve }]));
}

function ConfirmHost() {
  const list = useSyncExternalStore(confirms.subscribe, confirms.get);
  const top = list[0];
  const okRef = useRef<HTMLButtonElement>(null);
  useEffect(() => okRef.current?.focus(), [top]);
  if (!top) return null;
  const close = (r: ConfirmResult) => {
    confirms.set(confirms.get().filter((x) => x !== top));
    top.resolve(r);
  };
  return (
    <div className="overlay" onKeyDown={(e) => e.key === "Escape" && close(false)}>
      <div className="dialog" role="alertdialog" aria-modal="true" aria-label={top.title}>
        <h2>{top.title}</h2>
        {top.text && <div className="dialog-text">{top.text}</div>}
        <div className="dialog-buttons">
          <button type="button" onClick={() => close(false)}>
            {top.cancelLabel ?? t("Vazgeç")}
          </button>
          {top.extra && (
            <button type="button" className={top.extra.danger ? "danger" : ""} onClick={() => close(top.extra!.value)}>
              {top.extra.label}
            </button>
          )}
          <button ref={okRef} type="button" className={top.danger ? "danger primary" : "primary"} onClick={() => close(true)}>
            {top.confirmLabel ?? t("Tamam")}
          </button>
        </div>
      </div>
    </div>
  );
}

// --- popovers: one stack for every open menu and picker ------------------------------
//
// Escape closes the innermost open one and gives the focus back to what had it
// when that one opened. A press outside a popover (and outside those opened
// above it) closes it. A menu also closes as soon as the focus moves
// elsewhere, so it never stays open while the user types in another place; a
// picker that leaves the focus in the editor (the emoji picker) does not.

interface Layer {
  el: () => HTMLElement | null;
  close: () => void;
  opener: HTMLElement | null;
  /** The button that opened it: pressing it again is left to its own toggle. */
  toggle: () => HTMLElement | null;
  followsFocus: boolean;
}

const layers: Layer[] = [];

/** Whether the target lies in the layer at `i` or in one opened above it. */
function inLayers(i: number, target: EventTarget | null): boolean {
  return target instanceof Node && layers.slice(i).some((l) => l.el()?.contains(target));
}

function dismiss(l: Layer, refocus: boolean): void {
  const i = layers.indexOf(l);
  if (i < 0) return;
  layers.splice(i, 1);
  if (refocus && l.opener?.isConnected) l.opener.focus({ preventScroll: true });
  l.close();
}

function onEscape(e: KeyboardEvent): void {
  if (e.key !== "Escape" || e.isComposing || !layers.length) return;
  // Taken before anything under the popover (a compose panel, the list, a window) sees it.
  e.preventDefault();
  e.stopPropagation();
  dismiss(layers[layers.length - 1], true);
}

function closeOutside(target: EventTarget | null, focusOnly: boolean): void {
  for (let i = layers.length - 1; i >= 0; i--) {
    const l = layers[i];
    if (focusOnly && !l.followsFocus) continue;
    if (inLayers(i, target) || (target instanceof Node && l.toggle()?.contains(target))) continue;
    dismiss(l, false);
  }
}

let listening = false;
function listen(): void {
  if (listening) return;
  listening = true;
  document.addEventListener("keydown", onEscape, true);
  document.addEventListener("mousedown", (e) => closeOutside(e.target, false), true);
  document.addEventListener("focusin", (e) => closeOutside(e.target, true), true);
}

export interface PopoverOptions {
  /** What gets the focus back on Escape; by default what had it when the popover opened. */
  opener?: HTMLElement | null;
  /** The button that toggles the popover itself. */
  toggle?: RefObject<HTMLElement | null>;
  /** Closes when the focus moves out of it (menus); false for pickers that leave the focus in place. */
  followsFocus?: boolean;
}

/**
 * Makes the mounted component a popover on the shared stack: `close` is called
 * when it is dismissed. Returns `done(refocus)` for the popover's own choices,
 * which hands the focus back to the opener first when asked.
 */
export function usePopover(ref: RefObject<HTMLElement | null>, close: () => void, opts: PopoverOptions = {}): (refocus: boolean) => void {
  const [opener] = useState(() => opts.opener ?? (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  const closeRef = useRef(close);
  closeRef.current = close;
  const toggle = opts.toggle;
  const followsFocus = opts.followsFocus ?? true;
  const layer = useRef<Layer | null>(null);
  useLayoutEffect(() => {
    const l: Layer = { el: () => ref.current, close: () => closeRef.current(), opener, toggle: () => toggle?.current ?? null, followsFocus };
    layer.current = l;
    layers.push(l);
    listen();
    return () => {
      const i = layers.indexOf(l);
      if (i >= 0) layers.splice(i, 1);
    };
  }, [ref, opener, toggle, followsFocus]);
  return (refocus) => layer.current && dismiss(layer.current, refocus);
}

// --- menus -------------------------------------------------------------------------------

export interface MenuItem {
  label: string;
  onSelect?: () => void;
  danger?: boolean;
  checked?: boolean;
  hint?: string;
  disabled?: boolean;
  /** A header line instead of an item. */
  header?: boolean;
  /** A dividing line instead of an item. */
  separator?: boolean;
}

interface OpenMenu {
  x: number;
  y: number;
  items: MenuItem[];
  label?: string;
  opener: HTMLElement | null;
  seq: number;
}
const menus = createStore<OpenMenu | null>(null);
let menuSeq = 0;

/**
 * Where a popover opens: below an anchor's left corner, or at a point (a
 * click's coordinates); and its opener, the anchor or else what has the focus.
 */
export function popoverPlace(at: { x: number; y: number } | HTMLElement): { x: number; y: number; opener: HTMLElement | null } {
  if ("getBoundingClientRect" in at) {
    const r = at.getBoundingClientRect();
    return { x: r.left, y: r.bottom, opener: at };
  }
  return { x: at.x, y: at.y, opener: document.activeElement instanceof HTMLElement ? document.activeElement : null };
}

/**
 * Opens a menu at a point (a click's coordinates, or an anchor's corner). The
 * anchor, or else what has the focus now, gets the focus back when it closes.
 */
export function openMenu(at: { x: number; y: number } | HTMLElement, items: MenuItem[], label?: string): void {
  const { x, y, opener } = popoverPlace(at);
  // Reopening from the same anchor (a menu that fills in once its data is there) keeps its place in the stack.
  const same = menus.get();
  menus.set({ x, y, items, label, opener, seq: same && same.opener === opener ? same.seq : ++menuSeq });
}

export function closeMenu(): void {
  menus.set(null);
}

function MenuHost() {
  const m = useSyncExternalStore(menus.subscribe, menus.get);
  return m ? <MenuView key={m.seq} m={m} /> : null;
}

function MenuView({ m }: { m: OpenMenu }) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const done = usePopover(ref, closeMenu, { opener: m.opener });
  useLayoutEffect(() => {
    if (!ref.current) return;
    const r = ref.current.getBoundingClientRect();
    setPos({
      left: Math.max(4, Math.min(m.x, innerWidth - r.width - 4)),
      top: Math.max(4, Math.min(m.y, innerHeight - r.height - 4)),
    });
    ref.current.querySelector<HTMLElement>("[role=menuitem]:not([aria-disabled=true])")?.focus();
  }, [m]);
  const items = () => [...(ref.current?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [])];
  const choose = (it: MenuItem) => {
    if (it.disabled) return;
    done(true);
    it.onSelect?.();
  };
  return (
    <div
      ref={ref}
      className="menu"
      role="menu"
      aria-label={m.label}
      style={{ left: pos?.left ?? m.x, top: pos?.top ?? m.y, visibility: pos ? "visible" : "hidden" }}
      onKeyDown={(e) => {
        if (e.key === "ArrowDown" || e.key === "ArrowUp") {
          e.preventDefault();
          const all = items();
          const i = all.indexOf(document.activeElement as HTMLElement);
          const next = all[(i + (e.key === "ArrowDown" ? 1 : all.length - 1)) % all.length];
          next?.focus();
        }
      }}
    >
      {m.items.map((it, i) =>
        it.separator ? (
          <div key={i} role="separator" className="menu-separator" />
        ) : it.header ? (
          <div key={i} className="menu-header">
            {it.label}
          </div>
        ) : (
          <div
            key={i}
            role="menuitem"
            tabIndex={-1}
            aria-disabled={it.disabled || undefined}
            className={`menu-item${it.danger ? " danger" : ""}`}
            onClick={() => choose(it)}
            onKeyDown={(e) => {
              if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                choose(it);
              }
            }}
          >
            <span className="menu-check">{it.checked ? "✓" : ""}</span>
            <span>{it.label}</span>
            {it.hint && <span className="menu-hint">{it.hint}</span>}
          </div>
        ),
      )}
    </div>
  );
}

/**
 * A small modal form: a title, its fields, "Vazgeç" and the submit button.
 * Escape closes it and goes no further (it must not close what lies under it).
 */
export function FormDialog({
  title,
  className,
  submitLabel,
  canSubmit,
  onSubmit,
  onClose,
  children,
}: {
  title: string;
  className?: string;
  submitLabel: string;
  canSubmit: boolean;
  onSubmit: () => void;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <div className="overlay" onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), onClose())}>
      <form
        className={className ? `dialog ${className}` : "dialog"}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onSubmit={(e) => {
          e.preventDefault();
          if (canSubmit) onSubmit();
        }}
      >
        <h2>{title}</h2>
        {children}
        <div className="dialog-buttons">
          <button type="button" onClick={onClose}>
            {t("Vazgeç")}
          </button>
          <button type="submit" className="primary" disabled={!canSubmit}>
            {submitLabel}
          </button>
        </div>
      </form>
    </div>
  );
}

// --- announcements for screen readers ------------------------------------------------

const announcement = createStore<{ text: string; n: number }>({ text: "", n: 0 });

/** Has screen readers say a short text (new mail, a finished background job) without moving the focus. */
export function announce(text: string): void {
  announcement.set({ text, n: announcement.get().n + 1 });
}

function Announcer() {
  const a = useSyncExternalStore(announcement.subscribe, announcement.get);
  // A new element for each announcement, so that the same text twice is said twice.
  return (
    <div className="sr-only" role="status" aria-live="polite">
      <span key={a.n}>{a.text}</span>
    </div>
  );
}

/** Renders the toasts, confirm dialogs and menus of the page around its content. */
export function UiProvider({ children }: { children: ReactNode }) {
  useLanguage();
  useEffect(installModalFocus, []);
  return (
    <>
      {children}
      <MenuHost />
      <ConfirmHost />
      <Toasts />
      <Announcer />
    </>
  );
}

// --- error boundary ------------------------------------------------------------------------

interface BoundaryProps {
  /** The region's name, shown in "{name} yüklenemedi." (already translated). */
  name: string;
  children: ReactNode;
  /** A change of this value renders the region again. */
  resetKey?: unknown;
  /** Shows nothing on error (the clock, small top-bar items). */
  quiet?: boolean;
}

/** Keeps a failing region from taking the rest of the page down. */
export class ErrorBoundary extends Component<BoundaryProps, { error: unknown; key: unknown }> {
  state = { error: null as unknown, key: this.props.resetKey };

  static getDerivedStateFromError(error: unknown) {
    return { error: error ?? new Error("unknown") };
  }

  static getDerivedStateFromProps(props: BoundaryProps, state: { error: unknown; key: unknown }) {
    if (props.resetKey !== state.key) return { error: null, key: props.resetKey };
    return null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(`[${this.props.name}]`, error, info.componentStack);
  }

  render() {
    if (!this.state.error) return this.props.children;
    if (this.props.quiet) return null;
    return (
      <div className="region-error" role="alert">
        <strong>{t("{name} yüklenemedi.", { name: this.props.name })}</strong>
        <p>{t("Beklenmeyen bir hata oluştu; uygulamanın diğer bölümleri çalışıyor.")}</p>
        <button type="button" onClick={() => this.setState({ error: null })}>
          {t("Yeniden dene")}
        </button>
      </div>
    );
  }
}

// --- spinner ----------------------------------------------------------------------------------

/**
 * Follows the pointer until it is released or cancelled; `onMove` gets the
 * distance from the start. The press selects no text: a drag that began on a
 * selection would turn into the browser's own drag and lose the pointer.
 */
export function followPointer(e: ReactPointerEvent, onMove: (dx: number, dy: number) => void, onEnd?: () => void): void {
  if (e.button !== 0) return;
  e.preventDefault();
  const x0 = e.clientX;
  const y0 = e.clientY;
  const move = (ev: PointerEvent) => onMove(ev.clientX - x0, ev.clientY - y0);
  const up = () => {
    removeEventListener("pointermove", move);
    removeEventListener("pointerup", up);
    removeEventListener("pointercancel", up);
    onEnd?.();
  };
  addEventListener("pointermove", move);
  addEventListener("pointerup", up);
  addEventListener("pointercancel", up);
}

export function Spinner({ full }: { full?: boolean }) {
  return (
    <div className={full ? "spinner-page" : "spinner-box"} role="status" aria-label={t("Yükleniyor")}>
      <span className="spinner" />
    </div>
  );
}

/** The empty busy placeholder of a main-area screen that is still loading. */
export function BusyArea() {
  return <div className="busy-area" aria-busy="true" />;
}

/** Marks the moment the window's first screen stands (read by the start-up benchmark). */
export function useFirstScreenMark(): void {
  useEffect(() => markOnce("orvane-screen"), []);
}

/**
 * Whether an element is narrower than `px`, followed as it resizes: give the
 * returned ref to the element (it may appear later); false before it is laid out.
 */
export function useNarrower(px: number): [(el: HTMLElement | null) => void, boolean] {
  const [el, setEl] = useState<HTMLElement | null>(null);
  const [narrow, setNarrow] = useState(false);
  useLayoutEffect(() => {
    if (!el || typeof ResizeObserver === "undefined") return;
    const check = () => setNarrow(el.clientWidth > 0 && el.clientWidth < px);
    check();
    const ro = new ResizeObserver(check);
    ro.observe(el);
    return () => ro.disconnect();
  }, [el, px]);
  return [setEl, narrow];
}

/** Runs a request with a busy flag around it; a failure becomes an error toast with the service's text. */
export async function runBusy(setBusy: (busy: boolean) => void, fn: () => Promise<void>): Promise<void> {
  setBusy(true);
  try {
    await fn();
  } catch (e) {
    toast.error(errorText(e));
  } finally {
    setBusy(false);
  }
}
