// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { cleanImportedHtml, decodeSignatureFile, imageKey, matchImages, signatureLimitError } from "./signatureImport";

const bytes = (...b: number[]) => new Uint8Array(b);
const ascii = (s: string) => [...s].map((c) => c.charCodeAt(0));

describe("decoding a saved signature file", () => {
  it.each([
    ["Windows-1254 without a charset keeps the Turkish letters", bytes(...ascii("<p>"), 0xde, 0xfd, 0xf0, ...ascii("</p>")), "<p>Şığ</p>"],
    ["UTF-8 without a mark", new TextEncoder().encode("<p>Şığ</p>"), "<p>Şığ</p>"],
    ["a UTF-8 mark", bytes(0xef, 0xbb, 0xbf, ...new TextEncoder().encode("ç")), "ç"],
    ["UTF-16 little-endian", bytes(0xff, 0xfe, 0x5f, 0x01), "ş"],
    ["UTF-16 big-endian", bytes(0xfe, 0xff, 0x01, 0x5f), "ş"],
    ["a declared iso-8859-9", bytes(...ascii('<meta charset="iso-8859-9"><p>'), 0xfe, ...ascii("</p>")), '<meta charset="iso-8859-9"><p>ş</p>'],
  ])("%s", (_n, b, want) => expect(decodeSignatureFile(b)).toBe(want));
});

describe("cleaning imported HTML", () => {
  it("keeps the fragment, drops office markup and scripts, and writes simple style rules into the elements", () => {
    const html =
      "Version:0.9\r\nStartHTML:0\r\n<html xmlns:o='urn:x'><head><style>p.MsoNormal{margin:0;font-family:Calibri;mso-line-height:1} .ad{color:#0F172A;position:absolute} @media print{p{color:red}} a:link{color:#007BDC}</style></head>" +
      "<body><!--StartFragment--><p class=MsoNormal><b class=ad>Deniz</b><o:p></o:p></p><script>x()</script><a href='https://x.example'>x</a><p>&nbsp;</p><p></p><!--EndFragment--></body></html>";
    expect(cleanImportedHtml(html)).toBe('<p style="margin:0;font-family:Calibri"><b style="color:#0F172A">Deniz</b></p><a href="https://x.example" style="color:#007BDC">x</a>');
  });
  it("a rule with a class outranks one with a tag, and the element's own style comes last", () => {
    const html = "<style>.x{color:red} p{color:blue}</style><body><p class=x style='font-size:9px'>a</p></body>";
    expect(cleanImportedHtml(html)).toBe('<p style="color:blue;color:red;font-size:9px">a</p>');
  });
});

describe("local images", () => {
  it.each([
    ["cid:image001.png@01D9.ABC", "image001.png"],
    ["file:///C:/Users/d/AppData/clip_image002.jpg", "image002.jpg"],
    ["Imza_dosyalar/Logo%20Yeni.PNG?x=1#y", "logo yeni.png"],
  ])("%s is keyed %s", (src, key) => expect(imageKey(src)).toBe(key));

  it("matched images get the picked data, the others go and are counted", () => {
    const r = matchImages('<img src="cid:image001.png@x"><img src="Sig_files/b.gif"><img src="https://x.example/c.png">', { "image001.png": "data:image/png;base64,AA" });
    expect(r).toEqual({ html: '<img src="data:image/png;base64,AA"><img src="https://x.example/c.png">', matched: 1, missing: 1 });
  });
});

describe("limits of a stored signature", () => {
  it.each([
    ["text", "<p>Deniz</p>", null],
    ["an image only", '<img src="https://x.example/a.png">', null],
    ["nothing visible", "<p> </p>", "İmzada görünen bir metin ya da resim yok."],
    ["embedded images count as 70 characters each", `<p>x</p><img src="data:image/png;base64,${"A".repeat(70000)}">`, null],
    ["too long", `<p>${"x".repeat(65600)}</p>`, "İmza çok uzun (en çok 64 KB). Gereksiz biçimleri ya da metni azaltıp yeniden deneyin."],
    ["images too large together", `<p>x</p><img src="data:image/png;base64,${"A".repeat(1500001)}">`, "İmzadaki resimlerin toplamı çok büyük (en çok 1 MB). Daha küçük resimler seçin."],
  ])("%s", (_n, html, want) => expect(signatureLimitError(html)).toBe(want));
});
