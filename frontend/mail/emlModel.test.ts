import { describe, expect, it } from "vitest";
import { bytesToBase64 } from "../core/fileTypes";
import { base64Size, forwardInit, hasRemoteContent, INLINE_IMAGE_MAX, parseEml, replyInit, resolveInlineImages, textToHtml } from "./emlModel";

const enc = (s: string) => new TextEncoder().encode(s.replace(/\n/g, "\r\n"));
const b64 = bytesToBase64;

function related(imageBytes: number): string {
  const png = new Uint8Array(imageBytes);
  png.set([0x89, 0x50, 0x4e, 0x47]);
  return `From: =?UTF-8?B?w4dhxJ9sYXI=?= <cagla@x.test>
To: Team: a@x.test, "B" <b@x.test>;, c@x.test
Subject: =?UTF-8?Q?=C3=96zet?=
Date: Tue, 1 Dec 2026 10:00:00 +0300
MIME-Version: 1.0
Content-Type: multipart/related; boundary="r"

--r
Content-Type: text/html; charset=utf-8

<p>Hi <img src="cid:pic@x"> <img src="cid:pic@x"></p>
--r
Content-Type: image/png
Content-ID: <pic@x>
Content-Disposition: inline
Content-Transfer-Encoding: base64

${b64(png).replace(/(.{76})/g, "$1\n")}
--r
Content-Type: application/pdf; name="fatura.pdf"
Content-Disposition: attachment; filename="fatura.pdf"
Content-Transfer-Encoding: base64

JVBERi0=
--r--
`;
}

describe("parsing a mail file", () => {
  it("decodes the headers, flattens groups, resolves inline images and lists only real attachments", async () => {
    const mail = await parseEml(enc(related(1024)));
    expect(mail.subject).toBe("Özet");
    expect(mail.from).toEqual({ name: "Çağlar", address: "cagla@x.test" });
    expect(mail.to.map((a) => a.address)).toEqual(["a@x.test", "b@x.test", "c@x.test"]);
    expect(mail.html).not.toContain("cid:");
    expect(mail.html.match(/data:image\/png;base64,iVBORw/g)).toHaveLength(2);
    expect(mail.attachments.map((a) => [a.name, a.type, a.bytes.length])).toEqual([["fatura.pdf", "application/pdf", 5]]);
    expect(mail.hasRemote).toBe(false);
  });

  it("leaves an inline image above 5 MiB as a broken reference", async () => {
    const mail = await parseEml(enc(related(INLINE_IMAGE_MAX + 1)));
    expect(mail.html).toContain('src="cid:pic@x"');
  });

  it("makes a text-only body into HTML with its web addresses as links; no sender means none", async () => {
    const mail = await parseEml(enc("Subject: Bilgi\n\nBakın: https://x.test/a?b=1&c=2\n<b>ikinci</b> satır\n"));
    expect(mail.from).toBeNull();
    expect(mail.html).toContain('<a href="https://x.test/a?b=1&amp;c=2">https://x.test/a?b=1&amp;c=2</a>');
    expect(mail.html).toContain("&lt;b&gt;ikinci&lt;/b&gt; satır");
    expect(mail.html).toMatch(/^<div style="[^"]*font-size:14px;line-height:1\.5;color:#1F2937">/);
    expect(mail.hasRemote).toBe(false);
  });

  it.each([[""], ["%PDF-1.4\n\u0000\u0001binary"], ["just a line of text"]])("refuses %j, which has no header at all", async (text) => {
    await expect(parseEml(enc(text))).rejects.toThrow();
  });

  it("names a nameless attachment \"ek\" with a generic type", async () => {
    const mail = await parseEml(enc('Subject: x\nContent-Type: multipart/mixed; boundary="m"\n\n--m\nContent-Type: text/plain\n\nhi\n--m\nContent-Disposition: attachment\n\nraw\n--m--\n'));
    expect(mail.attachments.map((a) => a.name)).toEqual(["ek"]);
  });
});

describe("the body's pieces", () => {
  it.each([
    ['<img src="https://t.test/p.gif">', true],
    ["<IMG alt=x SRC='http://t.test/p.gif'>", true],
    ['<div style="background:url( \'https://t.test/bg.png\')">', true],
    ['<td background="https://t.test/bg.png">', true],
    ['<img src="data:image/png;base64,AAAA">', false],
    ['<a href="https://t.test/">link</a>', false],
  ])("%s refers to remote images: %s", (html, remote) => expect(hasRemoteContent(html)).toBe(remote));

  it("resolves only images", () => {
    const parts = [
      { contentId: "<a@x>", type: "image/GIF", bytes: new Uint8Array([1]) },
      { contentId: "<b@x>", type: "text/plain", bytes: new Uint8Array([1]) },
    ];
    expect(resolveInlineImages('<img src="cid:a@x"><img src="cid:b@x">', parts)).toBe('<img src="data:image/gif;base64,AQ=="><img src="cid:b@x">');
  });

  it("escapes a text body", () => expect(textToHtml('a"<\nb')).toContain("a&quot;&lt;<br>b"));
});

describe("reply and forward", () => {
  const mail = { subject: "Teklif", from: { name: "Ada", address: "ada@x.test" }, to: [], cc: [], date: null, html: "", hasRemote: false, attachments: [] };

  it("quotes the first 200 lines of the text under the sender's name", () => {
    const text = Array.from({ length: 250 }, (_, i) => `l${i}`).join("\r\n");
    const init = replyInit({ ...mail, text }, "acc1", (s) => `Re: ${s}`);
    expect(init).toMatchObject({ account: "acc1", to: ["ada@x.test"], subject: "Re: Teklif" });
    const lines = (init.text as string).split("\n");
    expect(lines.slice(0, 4)).toEqual(["", "", "Ada:", "> l0"]);
    expect(lines).toHaveLength(3 + 200);
    expect(lines.at(-1)).toBe("> l199");
  });

  it("has no quote for an empty text body", () => {
    expect(replyInit({ ...mail, text: "" }, undefined, (s) => s).text).toBe("\n\nAda:");
  });

  it("attaches the file itself as message/rfc822 with its size", () => {
    const bytes = new Uint8Array(3_000_001);
    const file = { name: "teklif.eml", base64: b64(bytes) };
    const init = forwardInit({ ...mail, text: "" }, file, "acc1", (s) => `Fwd: ${s}`);
    expect(init).toMatchObject({ subject: "Fwd: Teklif", followUpDays: 0 });
    expect(init.attachments).toEqual([{ filename: "teklif.eml", contentType: "message/rfc822", content: file.base64, size: 3_000_001 }]);
    expect([0, 1, 2, 3, 4].map((n) => base64Size(b64(new Uint8Array(n))))).toEqual([0, 1, 2, 3, 4]);
  });
});
