// IBANs in a message: the registry lengths of the countries we know, the
// mod-97 check, finding them in the visible text and showing them in groups.

const LENGTHS: Record<string, number> = {
  AD: 24, AE: 23, AL: 28, AT: 20, AZ: 28, BA: 20, BE: 16, BG: 22, BH: 22, BR: 29, CH: 21, CY: 28, CZ: 24, DE: 22,
  DK: 18, EE: 20, EG: 29, ES: 24, FI: 18, FO: 18, FR: 27, GB: 22, GE: 22, GI: 23, GL: 18, GR: 27, HR: 21, HU: 28,
  IE: 22, IL: 23, IQ: 23, IS: 26, IT: 27, JO: 30, KW: 30, KZ: 20, LB: 28, LI: 21, LT: 20, LU: 20, LV: 21, LY: 25,
  MC: 27, MD: 24, ME: 22, MK: 19, MT: 31, NL: 18, NO: 15, PK: 24, PL: 28, PS: 29, PT: 25, QA: 29, RO: 24, RS: 22,
  SA: 24, SE: 24, SI: 19, SK: 24, SM: 27, TN: 24, TR: 26, UA: 29, VG: 24, XK: 20,
};

/** Whether `s` (capitals and digits only) is an IBAN of a known country with a valid check. */
export function isValidIban(s: string): boolean {
  if (!/^[A-Z]{2}\d{2}[A-Z0-9]+$/.test(s) || LENGTHS[s.slice(0, 2)] !== s.length) return false;
  const moved = s.slice(4) + s.slice(0, 4);
  let rest = 0;
  for (const ch of moved) {
    const v = ch >= "A" ? String(ch.charCodeAt(0) - 55) : ch;
    for (const d of v) rest = (rest * 10 + Number(d)) % 97;
  }
  return rest === 1;
}

/** "TR330006100519786457841326" -> "TR33 0006 1005 1978 6457 8413 26". */
export const groupIban = (s: string) => s.replace(/(.{4})(?=.)/g, "$1 ");

const START = /(?<![A-Za-z0-9\u00C0-\u024F])([A-Z]{2})[ \u00a0]?(\d{2})/g;

/** The distinct valid IBANs of a text, at most 5, in order. */
export function findIbans(text: string): string[] {
  const src = text.slice(0, 200000);
  const out: string[] = [];
  START.lastIndex = 0;
  for (let m = START.exec(src); m && out.length < 5; m = START.exec(src)) {
    const want = LENGTHS[m[1]];
    if (!want) continue;
    let s = m[1] + m[2];
    let i = m.index + m[0].length;
    for (; i < src.length && s.length < want; i++) {
      const ch = src[i];
      if (ch === " " || ch === "\u00a0" || ch === "-") continue;
      if (!/[A-Za-z0-9]/.test(ch)) break;
      s += ch.toUpperCase();
    }
    if (s.length !== want || (i < src.length && /[A-Za-z0-9]/.test(src[i]))) continue;
    if (isValidIban(s) && !out.includes(s)) out.push(s);
  }
  return out;
}

const HIDDEN_STYLE =
  /display\s*:\s*none|visibility\s*:\s*hidden|font-size\s*:\s*0(?![.\d]*[1-9])|opacity\s*:\s*0(?![.\d]*[1-9])|max-height\s*:\s*0(?![.\d]*[1-9])|mso-hide\s*:\s*all/i;

/** The text a reader sees of an HTML body: hidden parts dropped, line breaks after blocks. */
export function visibleText(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  doc.querySelectorAll("script, style, head, template, [hidden], [aria-hidden=true]").forEach((e) => e.remove());
  doc.querySelectorAll<HTMLElement>("[style]").forEach((e) => {
    if (HIDDEN_STYLE.test(e.getAttribute("style") ?? "")) e.remove();
  });
  doc.querySelectorAll("br, p, div, tr, li").forEach((e) => e.after(doc.createTextNode("\n")));
  return doc.body?.textContent ?? "";
}
