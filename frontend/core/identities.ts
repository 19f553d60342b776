// The account's identities (name, reply-to, organisation, extra Bcc, signature)
// and its signature preferences: read once per account and shared by every
// screen that writes as the user. A service that does not offer identities
// (404) or a failed request leaves none: the user then writes as the account.
// The request and its shared cache entry are in useIdentities.ts.

export interface Identity {
  id: string;
  name?: string;
  organization?: string;
  replyTo?: string[];
  bcc?: string[];
  isDefault?: boolean;
  signature?: { mode?: string; html?: string; [field: string]: unknown } | null;
  domainSig?: boolean;
  [field: string]: unknown;
}

export interface SignaturePrefs {
  sigOnReply: boolean;
  sigAboveQuote: boolean;
  sigSeparator: boolean;
}

export interface DomainSignatureInfo {
  mode: "off" | "default" | "enforce";
  /** The personal fields the shared template uses. */
  fields: string[];
  /** This user's values of them. */
  personal: Record<string, string>;
}

export interface IdentityList {
  identities: Identity[];
  prefs: SignaturePrefs;
  /** Whether locally kept signatures were moved to the service already. */
  localSigMigrated: boolean;
  domainSignature: DomainSignatureInfo;
  /** The service's signature-icon location (…/sig). */
  iconBase: string;
}

const NO_DOMAIN_SIGNATURE: DomainSignatureInfo = { mode: "off", fields: [], personal: {} };

function readDomainSignature(v: unknown): DomainSignatureInfo {
  if (!v || typeof v !== "object") return NO_DOMAIN_SIGNATURE;
  const d = v as Record<string, unknown>;
  const mode = d.mode === "default" || d.mode === "enforce" ? d.mode : "off";
  const personal: Record<string, string> = {};
  if (d.personal && typeof d.personal === "object")
    for (const [k, x] of Object.entries(d.personal as Record<string, unknown>)) if (typeof x === "string") personal[k] = x;
  return { mode, fields: strings(d.fields), personal };
}

export const NO_SIGNATURE_PREFS: SignaturePrefs = { sigOnReply: false, sigAboveQuote: true, sigSeparator: false };

const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string" && !!x.trim()) : []);

/** The identities answer, made safe to read: entries without an id dropped, ids as text, address lists as text lists. */
export function parseIdentities(answer: unknown): IdentityList {
  if (!answer || typeof answer !== "object") return { identities: [], prefs: NO_SIGNATURE_PREFS, localSigMigrated: true, domainSignature: NO_DOMAIN_SIGNATURE, iconBase: "" };
  const a = answer as { identities?: unknown; prefs?: unknown; domainSignature?: unknown; iconBase?: unknown };
  const identities = (Array.isArray(a.identities) ? a.identities : [])
    .filter((x): x is Identity => !!x && typeof x === "object" && ["string", "number"].includes(typeof (x as Identity).id))
    .map((x) => ({ ...x, id: String(x.id), replyTo: strings(x.replyTo), bcc: strings(x.bcc) }));
  const p = a.prefs && typeof a.prefs === "object" ? (a.prefs as Record<string, unknown>) : {};
  return {
    identities,
    prefs: { sigOnReply: p.sigOnReply === true, sigAboveQuote: p.sigAboveQuote !== false, sigSeparator: p.sigSeparator === true },
    localSigMigrated: p.localSigMigrated !== false,
    domainSignature: readDomainSignature(a.domainSignature),
    iconBase: typeof a.iconBase === "string" && /^https:\/\/[^\s"'<>]+$/.test(a.iconBase) ? a.iconBase.replace(/\/+$/, "") : "",
  };
}

/** The identity in use: the chosen one, else the one marked default, else the first. */
export function pickIdentity(list: readonly Identity[], chosen?: string | null): Identity | null {
  return list.find((i) => i.id === chosen) ?? list.find((i) => i.isDefault === true) ?? list[0] ?? null;
}

