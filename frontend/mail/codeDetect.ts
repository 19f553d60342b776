// Finding a one-time verification code in a message: runs of 4 to 8 digits
// near a code keyword, with the numbers of orders, coupons, amounts, years and
// the like left out. At most one code: the six-digit one nearest a keyword.

const FAILURE_SUBJECT =
  /undeliver|delivery status notification|returned to sender|returned mail|failure notice|mail delivery failed|mail delivery system|delivery failure|delivery has failed|teslim edilemedi|iletilemedi|unzustellbar|non remis|no entregado|недоставлено/i;
const FAILURE_LINE = /^(?:Reporting-MTA:|Diagnostic-Code:|Final-Recipient:)/m;

const LETTER = "A-Za-z\\u00C0-\\u024F\\u0400-\\u04FF";
const WORD_CHAR = "A-Za-z0-9\\u00C0-\\u024F\\u0400-\\u04FF\\u0600-\\u06FF";
const UNITS = "g|gr|kg|ml|l|lt|cl|cm|mm|mah|kb|mb|gb|tb|w|adet|pcs";
const CANDIDATE = new RegExp(
  `(?<![0-9+./:,_@\\-${LETTER}])(\\d{4,8})` +
    `(?![0-9${LETTER}_@])` +
    `(?![./:,\\-][0-9${LETTER}])` +
    `(?!\\s?(?:TL|₺|\\$|€|£|%|USD|EUR|TRY)|\\s?(?:${UNITS})(?![${LETTER}]))`,
  "gi",
);
// The currency codes are capitals; `gi` above also covers "tl" written small, which is what
// shops write too.

const REFERENCE_WORDS =
  "posta|zip|post|postal|indirim|kupon|promo|promosyon|discount|coupon|voucher|hediye|gift|sipariş|siparis|order|müşteri|musteri|customer|referans|reference|ref|takip|tracking|ürün|urun|product|kargo|fatura|invoice|abone|subscriber|vergi|tax|iban|swift|bic|banka|şube|sube|branch|bayi|dealer|personel|employee|sicil|plaka|ilan|kampanya|campaign|hizmet|service|stok|stock|sku|model|seri|serial|parça|parca|part|barkod|barcode";
const ENDS_IN_REFERENCE = new RegExp(`(?:^|[^${WORD_CHAR}])(?:${REFERENCE_WORDS})\\s*$`, "i");
const TRAILING_LABEL = /[\s:#.]*(?:numarası|number|kodu|kod|code|nr|no)?[\s:#.]*$/i;

const KEYWORDS = [
  "kod", "kodu", "kodunuz", "kodun", "kodlar", "doğrulama", "dogrulama", "şifre", "şifreniz", "sifre", "parola",
  "onay kodu", "giriş kodu", "güvenlik kodu", "tek kullanımlık", "tek seferlik", "sms kodu", "təsdiq", "təsdiq kodu",
  "code", "codes", "verification", "verify", "otp", "passcode", "password", "pin", "2fa", "mfa", "one-time", "one time",
  "security code", "login code", "sign-in code", "sign in code", "access code", "authentication", "auth code",
  "confirmation code", "two-factor", "2-step", "token", "bestätigungscode", "sicherheitscode", "verifizierungscode",
  "einmalcode", "einmalpasswort", "anmeldecode", "zugangscode", "kennwort", "passwort", "tan", "code de vérification",
  "code de sécurité", "code de confirmation", "mot de passe", "código", "codigo", "verificación", "verificação",
  "contraseña", "senha", "codice", "verifica", "verificatiecode", "beveiligingscode", "код", "кода", "пароль",
  "подтверждения", "підтвердження", "رمز", "كود", "التحقق", "الرمز",
];
const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const KEYWORD = new RegExp(
  `(?<![${WORD_CHAR}])(?:${[...KEYWORDS]
    .sort((a, b) => b.length - a.length)
    .map((k) => escape(k).replace(/ /g, "\\s+"))
    .join("|")})(?![${WORD_CHAR}])`,
  "gi",
);

const NONE = 999;

/** Keyword spans of a piece of text that count (not right after a reference word). */
function keywordSpans(text: string, full: string, offset: number): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  KEYWORD.lastIndex = 0;
  for (let m = KEYWORD.exec(text); m; m = KEYWORD.exec(text)) {
    const at = offset + m.index;
    if (!ENDS_IN_REFERENCE.test(full.slice(Math.max(0, at - 25), at))) out.push([m.index, m.index + m[0].length]);
  }
  return out;
}

/** The work text the candidates are read from. */
function workText(subject: string, text: string): string {
  return `${subject}\n${text}`
    .slice(0, 20000)
    .replace(/İ/g, "i")
    .replace(/(?<!\d)(\d{3})[ \u00a0-](\d{3})(?!\d)/g, "$1$2")
    .replace(new RegExp(`(?<![${LETTER}])[A-Z]-(?=\\d{4,8}(?!\\d))`, "g"), " ");
}

export function isDeliveryFailure(subject: string, text: string): boolean {
  return FAILURE_SUBJECT.test(subject) || FAILURE_LINE.test(text.slice(0, 20000));
}

/** The one-time code of a message, or null. */
export function detectCode(subject: string, text: string): string | null {
  if (isDeliveryFailure(subject, text)) return null;
  const w = workText(subject, text);
  let best: { code: string; score: number } | null = null;
  CANDIDATE.lastIndex = 0;
  for (let m = CANDIDATE.exec(w); m; m = CANDIDATE.exec(w)) {
    const code = m[1];
    const at = m.index;
    if (code.length === 4 && /^(?:19|20)\d\d$/.test(code)) continue;
    const beforeStart = Math.max(0, at - 90);
    const before = w.slice(beforeStart, at);
    if (ENDS_IN_REFERENCE.test(before.replace(TRAILING_LABEL, ""))) continue;
    const afterStart = at + code.length;
    const after = w.slice(afterStart, afterStart + 40);
    const pre = keywordSpans(before, w, beforeStart);
    const post = keywordSpans(after, w, afterStart);
    if (!pre.length && !post.length) continue;
    const dBefore = pre.length ? before.length - Math.max(...pre.map(([, e]) => e)) : NONE;
    const dAfter = post.length ? post[0][0] : NONE;
    const distance = Math.min(dBefore, dAfter + 10);
    const score = (code.length === 6 ? 20 : 0) - distance;
    if (!best || score > best.score) best = { code, score };
  }
  return best?.code ?? null;
}
