// The version gate: asks the service whether this version is still accepted
// and offers the update. A required update blocks the whole window; an
// optional one is a bar that can be put off for that version.

import { useEffect, useState, useSyncExternalStore } from "react";
import { appVersion, invoke } from "./bridge";
import { errorText, get, queryString } from "./api";
import { openExternal } from "./files";
import { t } from "./i18n";
import { KEYS, readText, removeKey, writeText } from "./storage";
import { listenWhileMounted } from "./windows";

export interface VersionAnswer {
  update?: boolean;
  required?: boolean;
  latest?: string;
  notes?: string;
  url?: string;
  autoInstall?: boolean;
}
export type InstallKind = "store" | "installer" | "portable";

interface GateState {
  version: string;
  answer: VersionAnswer | null;
  kind: InstallKind | null;
  hidden: string | null;
}

export const CHECK_EVERY_MS = 3600 * 1000;
export const RECHECK_AFTER_MS = 15 * 60 * 1000;

/** What the gate shows for an answer. */
export function gateMode(
  a: VersionAnswer | null,
  kind: InstallKind | null,
  requiredOnly: boolean,
  hidden: string | null,
): "none" | "required" | "optional" {
  if (!a || a.update !== true || !kind) return "none";
  const required = a.required === true;
  if (required) return "required";
  if (requiredOnly || kind === "store") return "none";
  if (a.latest != null && a.latest === hidden) return "none";
  return "optional";
}

export function inAppInstall(a: VersionAnswer | null, kind: InstallKind | null): boolean {
  return kind === "installer" && a?.autoInstall === true;
}

// --- the check, shared by every gate of the window --------------------------------

let state: GateState = { version: "", answer: null, kind: null, hidden: readText(KEYS.updateHidden) };
let lastCheck = -Infinity;
let running: Promise<void> | null = null;
const subs = new Set<() => void>();

function set(patch: Partial<GateState>) {
  state = { ...state, ...patch };
  for (const fn of [...subs]) fn();
}

async function readKind(): Promise<InstallKind | null> {
  try {
    const k = await invoke<string>("update_kind");
    return k === "store" || k === "installer" || k === "portable" ? k : null;
  } catch {
    return null;
  }
}

/** Runs the check; failures are silent. */
export function checkVersion(): Promise<void> {
  if (running) return running;
  lastCheck = Date.now();
  running = (async () => {
    let version = "";
    try {
      version = await appVersion();
    } catch {
      version = "";
    }
    if (!version) return;
    const kind = await readKind();
    try {
      const answer = await get<VersionAnswer>("/v1/app/version" + queryString({ platform: "windows", v: version }));
      set({ version, kind, answer: answer && typeof answer === "object" ? answer : null });
    } catch {
      /* silent */
    }
  })().finally(() => {
    running = null;
  });
  return running;
}

/**
 * The settings screen's "check again": forgets the dismissed version and
 * checks at once; answers the service's reply, or null when it could not be
 * reached.
 */
export async function recheckVersion(): Promise<VersionAnswer | null> {
  removeKey(KEYS.updateHidden);
  set({ hidden: null, answer: null });
  await checkVersion();
  return state.answer;
}

function dismiss(latest: string) {
  writeText(KEYS.updateHidden, latest);
  set({ hidden: latest });
}

function useGate(): GateState {
  return useSyncExternalStore(
    (fn) => {
      subs.add(fn);
      return () => subs.delete(fn);
    },
    () => state,
  );
}

/** Checks at mount, every hour, and on focus or visibility after 15 quiet minutes. */
function useChecks() {
  useEffect(() => {
    void checkVersion();
    const timer = setInterval(() => void checkVersion(), CHECK_EVERY_MS);
    const wake = () => {
      if (document.visibilityState === "visible" && Date.now() - lastCheck > RECHECK_AFTER_MS) void checkVersion();
    };
    addEventListener("focus", wake);
    document.addEventListener("visibilitychange", wake);
    return () => {
      clearInterval(timer);
      removeEventListener("focus", wake);
      document.removeEventListener("visibilitychange", wake);
    };
  }, []);
}

type Busy = null | "opening" | "checking" | "downloading";

interface ButtonProps {
  a: VersionAnswer;
  kind: InstallKind;
  busy: Busy;
  setBusy: (b: Busy) => void;
  onError: (e: string) => void;
}

function UpdateButton({ a, kind, busy, setBusy, onError }: ButtonProps) {
  const [progress, setProgress] = useState<number | null>(null);
  const inApp = inAppInstall(a, kind);

  useEffect(() => {
    if (busy !== "downloading") return;
    return listenWhileMounted<unknown>("update-progress", (p) => {
      if (!Array.isArray(p)) return;
      const [got, total] = p as [unknown, unknown];
      if (typeof got === "number" && typeof total === "number" && total > 0) setProgress(Math.round((got / total) * 100));
      else setProgress(null);
    });
  }, [busy]);

  const openUrl = async () => {
    if (a.url) await openExternal(a.url);
  };

  const press = async () => {
    onError("");
    try {
      if (!inApp) {
        setBusy("opening");
        await openUrl();
        setBusy(null);
        return;
      }
      setBusy("checking");
      const found = await invoke<{ version?: string } | null>("update_check");
      if (!found) {
        await openUrl();
        setBusy(null);
        return;
      }
      setProgress(null);
      setBusy("downloading");
      await invoke("update_install");
    } catch (e) {
      setBusy(null);
      onError(errorText(e));
    }
  };

  const label =
    busy === "checking"
      ? t("Denetleniyor…")
      : busy === "downloading"
        ? progress == null
          ? t("İndiriliyor…")
          : t("İndiriliyor %{p}", { p: progress })
        : inApp
          ? t("Şimdi güncelle")
          : kind === "store"
            ? t("Mağazada aç")
            : t("İndir");

  return (
    <button type="button" className="primary" disabled={!!busy || (!inApp && !a.url)} onClick={press}>
      {label}
    </button>
  );
}

/** The gate of the main window; on the sign-in screen only required updates show. */
export function VersionGate({ requiredOnly = false }: { requiredOnly?: boolean }) {
  useChecks();
  const g = useGate();
  const [error, setError] = useState("");
  const [busy, setBusy] = useState<Busy>(null);
  const mode = gateMode(g.answer, g.kind, requiredOnly, g.hidden);
  if (mode === "none" || !g.answer || !g.kind) return null;
  const a = g.answer;
  const latest = a.latest ?? "";
  const button = <UpdateButton a={a} kind={g.kind} busy={busy} setBusy={setBusy} onError={setError} />;

  if (mode === "required") {
    return (
      <div className="gate-block" role="alertdialog" aria-modal="true" aria-label={t("Güncelleme gerekli")}>
        <div className="gate-card">
          <h1>{t("Güncelleme gerekli")}</h1>
          <p>{t("Kullandığınız sürüm artık desteklenmiyor. Devam etmek için Orvane {v} sürümüne güncelleyin.", { v: latest })}</p>
          {a.notes && <p className="gate-notes">{a.notes}</p>}
          {error && (
            <p className="gate-error" role="alert">
              {error}
            </p>
          )}
          {button}
        </div>
      </div>
    );
  }

  return (
    <div className="gate-bar" role="status">
      <span className="gate-title">{t("Orvane'in yeni sürümü hazır: {v}", { v: latest })}</span>
      {a.notes && <span className="gate-notes">{a.notes}</span>}
      {inAppInstall(a, g.kind) && (
        <span className="gate-hint">{t("Güncelleme birkaç saniye sürer; uygulama kapanıp yeniden açılır.")}</span>
      )}
      {error && (
        <span className="gate-error" role="alert">
          {error}
        </span>
      )}
      {button}
      {!busy && (
        <button type="button" className="gate-later" title={t("Bu sürüm için bir daha gösterme")} onClick={() => dismiss(latest)}>
          {t("Sonra")}
        </button>
      )}
    </div>
  );
}
