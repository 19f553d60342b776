// Reading `mailto:` links handed to the program.

export interface MailtoFields {
  to: string[];
  cc: string[];
  bcc: string[];
  subject: string;
  body: string;
}

const MAX_ADDRESSES = 50;
const MAX_SUBJECT = 998;
const MAX_BODY = 20000;
// Runs of characters without white space, @, <, >, (, ), ", comma, semicolon or colon.
const RUN = `[^\\s@<>()",;:]+`;
const ADDRESS = new RegExp(`^${RUN}@${RUN}\\.${RUN}$`);

/** A `+` stays a plus sign; then percent-decoding; a broken escape keeps the raw text. */
function decode(raw: string): string {
  try {
    return decodeURIComponent(raw.replace(/\+/g, "%2B"));
  } catch {
    return raw;
  }
}

function addresses(raw: string): string[] {
  const out: string[] = [];
  for (let item of decode(raw).split(/[,;]/)) {
    item = item.trim();
    const angle = /<([^<>]*)>$/.exec(item);
    if (angle) item = angle[1].trim();
    if (ADDRESS.test(item)) out.push(item.toLowerCase());
  }
  return out;
}

function unique(list: string[], except: Set<string> = new Set()): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const a of list) {
    if (seen.has(a) || except.has(a)) continue;
    seen.add(a);
    out.push(a);
  }
  return out.slice(0, MAX_ADDRESSES);
}

/** Parses a `mailto:` URL; null when it is not one. */
export function parseMailto(url: string): MailtoFields | null {
  if (typeof url !== "string" || !/^mailto:/i.test(url)) return null;
  const rest = url.slice("mailto:".length);
  const q = rest.indexOf("?");
  const to = addresses(q < 0 ? rest : rest.slice(0, q));
  const cc: string[] = [];
  const bcc: string[] = [];
  let subject = "";
  let body = "";
  if (q >= 0) {
    for (const pair of rest.slice(q + 1).split("&")) {
      if (!pair) continue;
      const eq = pair.indexOf("=");
      const name = (eq < 0 ? pair : pair.slice(0, eq)).toLowerCase();
      const value = eq < 0 ? "" : pair.slice(eq + 1);
      if (name === "to") to.push(...addresses(value));
      else if (name === "cc") cc.push(...addresses(value));
      else if (name === "bcc") bcc.push(...addresses(value));
      else if (name === "subject") subject = decode(value).replace(/[\r\n]+/g, " ").slice(0, MAX_SUBJECT);
      else if (name === "body") body = decode(value).replace(/\r\n?/g, "\n").slice(0, MAX_BODY);
    }
  }
  const toList = unique(to);
  const ccList = unique(cc, new Set(toList));
  const bccList = unique(bcc, new Set([...toList, ...ccList]));
  return { to: toList, cc: ccList, bcc: bccList, subject, body };
}
