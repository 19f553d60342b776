// The role of this window, decided once from the page's query string.

export interface MessageRef {
  account: string;
  folder: string;
  uid: number;
}

export type Role = { kind: "main" } | { kind: "msg"; msg: MessageRef } | { kind: "compose"; token: string };

const COMPOSE_TOKEN = /^[A-Za-z0-9]{16,64}$/;
const UID = /^[1-9][0-9]{0,9}$/;

/** The three-field form of a message reference: each field URI-encoded, joined by `|`. */
export function messageQ(ref: MessageRef): string {
  return [ref.account, ref.folder, String(ref.uid)].map(encodeURIComponent).join("|");
}

/** Reads the three-field form; anything else gives null. */
export function parseMessageQ(q: string): MessageRef | null {
  const fields = q.split("|");
  if (fields.length !== 3) return null;
  let account: string, folder: string, uid: string;
  try {
    [account, folder, uid] = fields.map(decodeURIComponent);
  } catch {
    return null;
  }
  if (!account || !folder || !UID.test(uid) || Number(uid) > 0xffffffff) return null;
  return { account, folder, uid: Number(uid) };
}

export function parseRole(search: string): Role {
  const params = new URLSearchParams(search);
  const msg = params.get("msg");
  if (msg !== null) {
    const ref = parseMessageQ(msg);
    return ref ? { kind: "msg", msg: ref } : { kind: "main" };
  }
  const token = params.get("compose");
  if (token !== null && COMPOSE_TOKEN.test(token)) return { kind: "compose", token };
  return { kind: "main" };
}

let cached: Role | null = null;

/** The role of this window (never changes during the page's life). */
export function windowRole(): Role {
  if (!cached) cached = parseRole(typeof location === "undefined" ? "" : location.search);
  return cached;
}
