import { describe, expect, it } from "vitest";
import { detectCode } from "./codeDetect";

describe("one-time code detection", () => {
  it.each([
    ["six digits after kodunuz and a colon, split in the middle", "Giriş", "Doğrulama kodunuz: 123 456", "123456"],
    ["split by a no-break space", "Kod", "Your verification code is 482\u00a0913.", "482913"],
    ["a five-digit order number", "Siparişiniz alındı", "Sipariş no: 12345 ile takip edebilirsiniz.", null],
    ["four digits after kodunuz beside an amount", "Ödeme", "Onay kodunuz 4821. Tutar: 1250 TL", "4821"],
    ["a prefix letter and a hyphen", "Sign in", "Your code: G-731902", "731902"],
    ["a keyword after the number", "Hesap", "4417 is your login code", "4417"],
    ["a year is no code", "Kod", "Şifreniz 2025 yılında değişti", null],
    ["no keyword, no code", "Toplantı", "Oda 1204 rezerve edildi", null],
    ["a coupon code", "Kampanya", "İndirim kodu: 556677", null],
    ["a keyword after a reference word does not count", "Kargo", "Kargo takip kodu 77881234", null],
    ["an amount with a currency", "Kod", "code: 4500 EUR", null],
    ["a unit", "Şifre", "şifre 2500 mAh pil", null],
    ["digits inside a longer number", "Code", "code 12345678901", null],
    ["digits in an address", "Kod", "kod: https://x.test/12345/", null],
    ["the nearer six-digit code wins", "Kod", "Kodunuz: 1234. Güvenlik kodu: 987654", "987654"],
    ["a dotted İ is read as i", "GİRİŞ KODU", "GİRİŞ KODU 661204", "661204"],
  ])("%s", (_name, subject, text, out) => expect(detectCode(subject, text)).toBe(out));

  it.each([
    ["Undelivered Mail Returned to Sender", "Your code 123456"],
    ["Teslim edilemedi: Kod", "kodunuz 123456"],
    ["Bilgi", "Reporting-MTA: dns; mx.test\nFinal-Recipient: rfc822; a@b\nkodunuz 123456"],
  ])("a delivery failure notice (%j) yields nothing", (subject, text) => expect(detectCode(subject, text)).toBeNull());
});
