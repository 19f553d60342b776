// The desktop integration the settings offer: starting with the session, the
// default mail program, and whether this copy is a store package. Outside
// the host every answer is the harmless one.

import { invoke, shellKind } from "./bridge";

const inHost = () => shellKind() !== "";

/** Whether the desktop's mail handler is this program; null when it cannot be told. */
export async function defaultMailStatus(): Promise<boolean | null> {
  if (!inHost()) return null;
  try {
    const v = await invoke<boolean | null>("mail_default_status");
    return typeof v === "boolean" ? v : null;
  } catch {
    return null;
  }
}

/** Opens the place to choose the default mail program; rejects with the host's text. */
export async function openMailDefaults(): Promise<void> {
  if (inHost()) await invoke("open_mail_defaults");
}

export async function openStartupSettings(): Promise<void> {
  await invoke("open_startup_settings");
}

/** Switches starting with the session when a wish is given, then answers whether it is on. */
export async function autostart(wish?: boolean): Promise<boolean> {
  if (!inHost()) return false;
  if (wish === true) await invoke("shell.autostart.enable");
  if (wish === false) await invoke("shell.autostart.disable");
  return (await invoke<boolean>("shell.autostart.is_enabled")) === true;
}

export async function isPackaged(): Promise<boolean> {
  if (!inHost()) return false;
  try {
    return (await invoke<boolean>("is_packaged")) === true;
  } catch {
    return false;
  }
}
