// The host bridge: the only code in the page that touches the transport to the
// host. Commands are POSTed to `{base}ipc/{name}`; host events arrive through
// the shell's injected dispatcher (desktop window) or a server-sent event
// stream at `{base}events` (web shell).

export type EventCallback<T> = (event: { event: string; payload: T }) => void;
export type UnlistenFn = () => void;

type HostHook = {
  attach(fn: (name: string, payload: unknown) => void): void;
};

declare global {
  interface Window {
    __orvaneHost?: HostHook;
  }
}

const base = new URL(".", location.href);

function meta(name: string): string {
  return document.querySelector(`meta[name="${name}"]`)?.getAttribute("content") ?? "";
}

/** The label of this window (`main`, `msg-3`, ...), as the host served it. */
export function windowLabel(): string {
  return meta("orvane-window") || "main";
}

/** Which window shell serves this page: "gtk", "web" or "" outside the host. */
export function shellKind(): string {
  return meta("orvane-shell");
}

/**
 * Calls a host command. Resolves with its JSON result; rejects with the plain
 * error text (a Turkish sentence to show as it is).
 */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  let res: Response;
  try {
    res = await fetch(new URL(`ipc/${cmd}`, base), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(args),
    });
  } catch {
    throw "Uygulamaya ulaşılamadı";
  }
  let body: unknown = null;
  try {
    body = await res.json();
  } catch {
    body = null;
  }
  if (res.status === 200) return body as T;
  const text =
    body && typeof body === "object" && typeof (body as { error?: unknown }).error === "string"
      ? (body as { error: string }).error
      : `Hata (${res.status})`;
  throw text;
}

// --- host events -----------------------------------------------------------

const handlers = new Map<string, Set<EventCallback<unknown>>>();
let source: EventSource | null = null;
let attached = false;

function deliver(name: string, payload: unknown) {
  const set = handlers.get(name);
  if (!set) return;
  for (const h of [...set]) {
    try {
      h({ event: name, payload });
    } catch (e) {
      console.error(e);
    }
  }
}

function ensureTransport(name: string) {
  if (shellKind() === "web") {
    if (!source) source = new EventSource(new URL("events", base));
    source.addEventListener(name, (ev) => {
      let payload: unknown = null;
      try {
        payload = JSON.parse((ev as MessageEvent<string>).data);
      } catch {
        payload = null;
      }
      deliver(name, payload);
    });
  } else if (!attached && window.__orvaneHost) {
    attached = true;
    window.__orvaneHost.attach(deliver);
  }
}

/** Listens to a host event (or an event another page emitted). */
export async function listen<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  let set = handlers.get(event);
  const first = !set;
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  set.add(handler as EventCallback<unknown>);
  if (first) {
    ensureTransport(event);
    await invoke("shell.event.listen", { event });
  }
  return () => {
    const s = handlers.get(event);
    if (!s) return;
    s.delete(handler as EventCallback<unknown>);
    // The host keeps delivering to a listened name; an empty set simply drops it.
  };
}

/** Emits an event to every window of the program (this one included). */
export async function emit(event: string, payload: unknown = null): Promise<void> {
  await invoke("shell.event.emit", { event, payload });
}

/** Emits an event to the one window with that label. */
export async function emitTo(label: string, event: string, payload: unknown = null): Promise<void> {
  await invoke("shell.event.emit_to", { label, event, payload });
}

/** The application's version (main window only). */
export function appVersion(): Promise<string> {
  return invoke<string>("shell.app.version");
}

/** Sets this window's title (message and compose windows only). */
export function setWindowTitle(title: string): Promise<void> {
  return invoke<void>("shell.window.set_title", { title });
}
