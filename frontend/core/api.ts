// The service client: the only code in the page that calls the host's `api`
// command. Every screen asks the service through `request` (or `get`), and
// shows a failure with `errorText`.

import { invoke } from "./bridge";
import { currentLanguage, t } from "./i18n";

export type Method = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

export interface RequestOptions {
  /** Time-out of the request in milliseconds (30 s unless the caller says otherwise). */
  timeoutMs?: number;
}

export const DEFAULT_TIMEOUT_MS = 30000;
export const OFFLINE_TEXT = "Sunucuya ulaşılamadı. İnternet bağlantınızı kontrol edin.";
export const UNEXPECTED_TEXT = "Beklenmeyen bir hata oluştu";

/** A failed service request. `status` is 0 when the service was not reached. */
export class ApiError extends Error {
  readonly status: number;
  readonly code: string | null;
  constructor(status: number, message: string, code: string | null) {
    super(message);
    this.name = "ApiError";
    this.status = status;
    this.code = code;
  }
}

/** The text to show for any failure. */
export function errorText(e: unknown): string {
  if (e instanceof Error && e.message) return e.message;
  if (typeof e === "string" && e !== "") return e;
  return t(UNEXPECTED_TEXT);
}

/**
 * Builds `?a=1&b=x` from an object, in its order. null, undefined, "" and
 * false are left out; callers pass 1 for a true flag.
 */
export function queryString(params: Record<string, unknown>): string {
  const parts: string[] = [];
  for (const [name, value] of Object.entries(params)) {
    if (value === null || value === undefined || value === "" || value === false) continue;
    parts.push(`${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`);
  }
  return parts.length ? `?${parts.join("&")}` : "";
}

/**
 * The host accepts only a few characters in the query part; encodeURIComponent
 * leaves `!'()` as they are, so they are written as escapes there. The part
 * before `?` is left alone.
 */
export function escapeQueryPart(path: string): string {
  const q = path.indexOf("?");
  if (q < 0) return path;
  const query = path.slice(q + 1).replace(/[!'()]/g, (c) => "%" + c.charCodeAt(0).toString(16).toUpperCase());
  return path.slice(0, q + 1) + query;
}

const ACCOUNT_PATH = /^\/v1\/accounts\/([^/?#]+)\//;

/** The service path of an account: every per-account request starts here. */
export const accountPath = (id: string) => `/v1/accounts/${encodeURIComponent(id)}`;

/** The account id of an account path (`/v1/accounts/{id}/…`), else null. */
export function accountOfPath(path: string): string | null {
  const m = ACCOUNT_PATH.exec(path);
  return m ? m[1] : null;
}

// --- session-expired hook ----------------------------------------------------

const SESSION_CODES = new Set(["no_session", "account_gone", "reauth_required"]);
let sessionExpired: (() => void) | null = null;

/** The boot code registers the one hook that runs when the service refuses the session. */
export function setSessionExpiredHook(fn: (() => void) | null): void {
  sessionExpired = fn;
}

// --- IP restriction ----------------------------------------------------------

export const IP_BLOCK_MS = 300000;
const ipBlocked = new Map<string, { at: number; error: ApiError }>();
const ipSubscribers = new Set<() => void>();

function ipChanged() {
  for (const fn of [...ipSubscribers]) fn();
}

export const ipRestriction = {
  /** True while the account's last answer was an IP restriction. */
  has(accountId: string): boolean {
    return ipBlocked.has(accountId);
  },
  subscribe(fn: () => void): () => void {
    ipSubscribers.add(fn);
    return () => ipSubscribers.delete(fn);
  },
  /** Forgets every record (tests and sign-out). */
  clear(): void {
    if (ipBlocked.size === 0) return;
    ipBlocked.clear();
    ipChanged();
  },
};

// --- mutation tracking --------------------------------------------------------

type StartListener = (path: string, body: unknown) => void;
type EndListener = (path: string) => void;
const startListeners = new Set<StartListener>();
const endListeners = new Set<EndListener>();
const idleWaiters = new Set<() => void>();
let inFlight = 0;

export const mutations = {
  onStart(fn: StartListener): () => void {
    startListeners.add(fn);
    return () => startListeners.delete(fn);
  },
  onEnd(fn: EndListener): () => void {
    endListeners.add(fn);
    return () => endListeners.delete(fn);
  },
  /** Number of change requests (anything but GET) in flight. */
  inFlight(): number {
    return inFlight;
  },
  /** Resolves when no change request is in flight, or after the time-out. */
  waitUntilIdle(timeoutMs = 15000): Promise<void> {
    if (inFlight === 0) return Promise.resolve();
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        idleWaiters.delete(done);
        resolve();
      };
      const timer = setTimeout(done, timeoutMs);
      idleWaiters.add(done);
    });
  },
};

function safeCall(fn: () => void) {
  try {
    fn();
  } catch (e) {
    console.error(e);
  }
}

// --- the request --------------------------------------------------------------

interface ApiAnswer {
  status: number;
  body: unknown;
}

async function send(method: Method, path: string, body: unknown, opts: RequestOptions): Promise<unknown> {
  const account = accountOfPath(path);
  if (method === "GET" && account) {
    const blocked = ipBlocked.get(account);
    if (blocked) {
      const now = Date.now();
      if (now - blocked.at < IP_BLOCK_MS) throw blocked.error;
      blocked.at = now;
    }
  }

  const answer = await invoke<ApiAnswer>("api", {
    method,
    path: escapeQueryPart(path),
    body: body === undefined ? null : body,
    timeoutMs: opts.timeoutMs ?? DEFAULT_TIMEOUT_MS,
    lang: currentLanguage(),
  });
  const status = typeof answer?.status === "number" ? answer.status : 0;
  if (status === 0) throw new ApiError(0, t(OFFLINE_TEXT), "offline");

  if (status >= 200 && status < 300) {
    if (account && ipBlocked.delete(account)) ipChanged();
    if (status === 204) return undefined;
    return answer.body;
  }

  const b = answer.body && typeof answer.body === "object" ? (answer.body as Record<string, unknown>) : {};
  const code = typeof b.code === "string" && b.code !== "" ? b.code : null;
  const text = typeof b.error === "string" && b.error !== "" ? b.error : t("Hata ({status})", { status });
  const error = new ApiError(status, text, code);
  if (code && SESSION_CODES.has(code) && sessionExpired) safeCall(sessionExpired);
  if (code === "ip_restricted" && account) {
    const had = ipBlocked.has(account);
    ipBlocked.set(account, { at: Date.now(), error });
    if (!had) ipChanged();
  }
  throw error;
}

/**
 * Sends one request to the service. Resolves with the parsed body (undefined
 * for 204); throws an ApiError, or the host's own rejection text unchanged.
 */
export async function request<T = unknown>(
  method: Method,
  path: string,
  body?: unknown,
  opts: RequestOptions = {},
): Promise<T> {
  if (method === "GET") return (await send(method, path, body, opts)) as T;
  inFlight++;
  for (const fn of [...startListeners]) safeCall(() => fn(path, body));
  try {
    return (await send(method, path, body, opts)) as T;
  } finally {
    for (const fn of [...endListeners]) safeCall(() => fn(path));
    inFlight--;
    if (inFlight === 0) for (const w of [...idleWaiters]) w();
  }
}

/** GET shorthand for query functions. */
export function get<T = unknown>(path: string, opts?: RequestOptions): Promise<T> {
  return request<T>("GET", path, undefined, opts);
}
