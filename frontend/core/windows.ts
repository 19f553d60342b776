// Message and compose windows, and the messages between them and the main
// window. A message or compose window sends "msgwin" to `main` with its own
// label in `from`; the main window answers with "msgwin-reply" (to all) or
// hands a compose over with "compose-handoff" (to the one window).

import { emit, emitTo, invoke, listen, windowLabel } from "./bridge";
import { messageQ, type MessageRef } from "./role";
import { KEYS, readJson, writeJson } from "./storage";

export function openMessageWindow(ref: MessageRef): Promise<void> {
  return invoke("open_message_window", { q: messageQ(ref) });
}

interface Size {
  w: number;
  h: number;
}

/** The remembered compose-window size, when a sound one is stored. */
export function composeWindowSize(): Size | null {
  const s = readJson<Size>(KEYS.composeWindowSize);
  if (!s || typeof s.w !== "number" || typeof s.h !== "number" || s.w < 400 || s.h < 300) return null;
  return { w: Math.round(s.w), h: Math.round(s.h) };
}

/** Remembers a compose window's size, in whole pixels, when at least 400 × 300. */
export function rememberComposeWindowSize(w: number, h: number): void {
  if (!Number.isFinite(w) || !Number.isFinite(h) || w < 400 || h < 300) return;
  writeJson(KEYS.composeWindowSize, { w: Math.round(w), h: Math.round(h) });
}

export function openComposeWindow(token: string): Promise<void> {
  const size = composeWindowSize();
  return invoke("open_compose_window", { token, width: size?.w ?? null, height: size?.h ?? null });
}

/** What a message or compose window sends to the main window. */
export interface WindowMessage {
  type: string;
  sendId?: string;
  [field: string]: unknown;
}

const NO_FOCUS = new Set(["refresh", "takeCompose", "gone", "cancelSend"]);

/** From a message or compose window: sends to the main window, then brings it forward when the type asks for it. */
export async function sendToMain(msg: WindowMessage): Promise<void> {
  await emitTo("main", "msgwin", { ...msg, from: windowLabel() });
  const quiet = NO_FOCUS.has(msg.type) || (msg.type === "send" && !!msg.sendId);
  if (!quiet) await invoke("focus_main").catch(() => {});
}

/** From the main window: an answer every window hears. */
export function replyToWindows(payload: unknown): Promise<void> {
  return emit("msgwin-reply", payload);
}

/** From the main window: hands a compose over to one message or compose window. */
export async function handOffCompose(label: string, payload: unknown): Promise<void> {
  if (!label.startsWith("msg-")) return;
  await emitTo(label, "compose-handoff", payload);
}

/** Whether a window is still open; a failed question counts as open. */
export async function isWindowOpen(label: string): Promise<boolean> {
  try {
    return (await invoke<boolean>("message_window_open", { label })) !== false;
  } catch {
    return true;
  }
}

type Handler = (msg: WindowMessage & { from: string }) => void;
const handlers = new Map<string, Handler>();

/** Main window: handles one type of window message (the send queue registers its own). */
export function onWindowMessage(type: string, fn: Handler): () => void {
  handlers.set(type, fn);
  return () => {
    if (handlers.get(type) === fn) handlers.delete(type);
  };
}

/** Main window: listens to "msgwin" and dispatches by type; returns the unregistration. */
export function listenWindowMessages(): () => void {
  return listenWhileMounted<(WindowMessage & { from?: unknown }) | null>("msgwin", (msg) => {
    if (!msg || typeof msg !== "object" || typeof msg.type !== "string" || typeof msg.from !== "string") return;
    handlers.get(msg.type)?.(msg as WindowMessage & { from: string });
  });
}

/** Listens to a host event for a screen's lifetime; unregisters at once if the screen went away meanwhile. */
export function listenWhileMounted<T>(event: string, fn: (payload: T) => void): () => void {
  let stop: (() => void) | null = null;
  let gone = false;
  listen<T>(event, (e) => fn(e.payload))
    .then((un) => (gone ? un() : (stop = un)))
    .catch(() => {});
  return () => {
    gone = true;
    stop?.();
  };
}
