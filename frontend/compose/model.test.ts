import { describe, expect, it } from "vitest";
import {
  applyFixes,
  assembleBody,
  buildQuote,
  checkAddress,
  closesWithoutAsking,
  commitAddresses,
  composeStyle,
  forwardSubject,
  initialFields,
  isEmpty,
  mailbox,
  mentionsAttachment,
  originalName,
  parseMailbox,
  replyRecipients,
  replySubject,
  snapshotKey,
  textToHtml,
  threading,
  type SourceMessage,
} from "./model";

describe("address check", () => {
  it.each([
    ["ekin@orvane.test", null, undefined],
    ["ekinorvane.test", "at", undefined],
    ["a@b@c.com", "at", undefined],
    ["@orvane.test", "at", undefined],
    ["ekin @orvane.test", "chars", undefined],
    ["ekin@orvane.test.", "trailingDot", "ekin@orvane.test"],
    ["ekin@.orvane..test", "dots", "ekin@orvane.test"],
    [".ekin@orvane.test", "localDots", undefined],
    ["ekin@localhost", "noTld", undefined],
    ["ekin@-x.com", "domainChars", undefined],
    ["ekin@x.c0m", "tld", undefined],
    ["ekin@xn--bcher-kva.xn--tckwe", null, undefined],
    ["ekin@gmial.com", "typo", "ekin@gmail.com"],
    ["ekin@firma.con", "typo", "ekin@firma.com"],
    ["ekin@firma.con.tr", "typo", "ekin@firma.com.tr"],
    ["ekin@firma.comtr", "typo", "ekin@firma.com.tr"],
    ["şükrü@orvane.test", "turkish", "sukru@orvane.test"],
    ["ekin@bücher.de", null, undefined],
  ])("%s → %s", (a, kind, fix) => {
    const p = checkAddress(a);
    expect(p?.kind ?? null).toBe(kind);
    expect(p?.fix).toBe(fix);
  });

  it("warnings are not errors", () => {
    expect(checkAddress("ekin@firma.con")?.severity).toBe("warn");
    expect(checkAddress("ekin@firma.com.")?.severity).toBe("bad");
    expect(checkAddress("ekin@firma.con")?.vars).toEqual({ bad: "firma.con", good: "firma.com" });
  });

  it("fixing sends to a fixed address once even when it was also typed right elsewhere", () => {
    expect(applyFixes({ to: ["ekin@firma.con"], cc: ["ekin@firma.com", "x@y.com"], bcc: ["EKIN@firma.com"] })).toEqual({
      to: ["ekin@firma.com"],
      cc: ["x@y.com"],
      bcc: [],
    });
  });

  it.each([
    ["a@x.com, b@x.com;c@x.com", [], ["a@x.com", "b@x.com", "c@x.com"]],
    ["Ekin <ekin@x.com>\nmailto:kaan@x.com", [], ["ekin@x.com", "kaan@x.com"]],
    ["a@x.com,,a@x.com", ["a@x.com"], ["a@x.com"]],
    ["  ", ["a@x.com"], ["a@x.com"]],
  ])("committing %j", (text, list, out) => expect(commitAddresses(text, list)).toEqual(out));
});

const src: SourceMessage = {
  uid: 7,
  folder: "INBOX",
  messageId: "m2@x",
  references: ["m0@x", "m1@x"],
  subject: "Toplantı",
  date: "2026-03-03T07:00:00Z",
  from: { name: "Ekin <Ar>", address: "ekin@orvane.test" },
  to: [{ address: "deniz@orvane.test" }, { address: "kaan@orvane.test" }],
  cc: [{ address: "DENIZ@orvane.test" }, { address: "kaan@orvane.test" }, { address: "ece@orvane.test" }],
  html: "<p>Merhaba</p>",
};
const when = () => "3 Mar 2026, 10:00";

describe("initial fields", () => {
  it.each([
    ["Toplantı", "Re: Toplantı", "Fwd: Toplantı"],
    ["  ynt: Toplantı", "  ynt: Toplantı", "Fwd:   ynt: Toplantı"],
    ["YANIT: x", "YANIT: x", "Fwd: YANIT: x"],
    ["ilt: x", "Re: ilt: x", "ilt: x"],
    ["FW : x", "Re: FW : x", "FW : x"],
    ["İLET: x", "Re: İLET: x", "İLET: x"],
  ])("%j → reply %j, forward %j", (s, re, fwd) => {
    expect(replySubject(s)).toBe(re);
    expect(forwardSubject(s)).toBe(fwd);
  });

  it("reply to all leaves the own address out of both fields", () => {
    expect(replyRecipients(src, "deniz@orvane.test", true)).toEqual({
      to: ["ekin@orvane.test", "kaan@orvane.test"],
      cc: ["ece@orvane.test"],
    });
    expect(replyRecipients(src, "deniz@orvane.test", false)).toEqual({ to: ["ekin@orvane.test"], cc: [] });
    expect(replyRecipients({ ...src, replyTo: [{ address: "liste@orvane.test" }] }, "deniz@orvane.test", false).to).toEqual([
      "liste@orvane.test",
    ]);
  });

  it.each([
    ["reply", "body", "Re: Toplantı"],
    ["replyAll", "to", "Re: Toplantı"],
    ["forward", "to", "Fwd: Toplantı"],
    ["draft", "to", "Toplantı"],
  ] as const)("%s focuses %s", (mode, focus, subject) => {
    const f = initialFields({ mode, source: src }, "deniz@orvane.test", when);
    expect(f.focus).toBe(focus);
    expect(f.subject).toBe(subject);
    expect(!!f.quote).toBe(mode !== "draft");
    expect(f.html).toBe(mode === "draft" ? src.html : "");
  });

  it("a plain-text source (no HTML part) gives its text, lines and spacing kept, to a continued draft and to a quote", () => {
    const plain = { ...src, html: "", text: "Merhaba <Ayşe>,\n\n1.  " };
    const body = '<div style="white-space:pre-wrap;word-break:break-word">Merhaba &lt;Ayşe&gt;,\n\n1.  </div>';
    expect(initialFields({ mode: "draft", source: plain }, "", when).html).toBe(body);
    expect(buildQuote("reply", plain, when)).toContain("Merhaba &lt;Ayşe&gt;,<br><br>1.&nbsp; </div></blockquote>");
    expect(initialFields({ mode: "draft", source: { ...plain, text: "" } }, "", when).html).toBe("");
  });

    it("a new message takes its text as one div per line and focuses the body only with recipients", () => {
    expect(textToHtml("a<b\n\nc")).toBe("<div>a&lt;b</div><div><br></div><div>c</div>");
    expect(initialFields({ mode: "new", to: ["a@x.com"], bodyText: "x" }, "", when)).toMatchObject({ focus: "body", html: "<div>x</div>" });
    expect(initialFields({ mode: "new" }, "", when).focus).toBe("to");
  });

  it.each([
    ["Ekin Aksoy", "ekin@orvane.test", '"Ekin Aksoy" <ekin@orvane.test>'],
    ['Aksoy, "Ekin"', "ekin@orvane.test", '"Aksoy, \\"Ekin\\"" <ekin@orvane.test>'],
    ["", "ekin@orvane.test", "ekin@orvane.test"],
  ])("the name %j with %s leaves as %s and reads back", (name, address, text) => {
    expect(mailbox(address, name ? { [address]: name } : {})).toBe(text);
    expect(parseMailbox(text)).toEqual({ address, name });
  });

  it("recipient names come from the request's own form and from the source message", () => {
    const f = initialFields({ mode: "new", to: ['"Ekin Aksoy" <Ekin@orvane.test>', "kaan@orvane.test"], cc: ["Ece Su <ece@orvane.test>"] }, "", when);
    expect(f).toMatchObject({ to: ["Ekin@orvane.test", "kaan@orvane.test"], cc: ["ece@orvane.test"] });
    expect(f.names).toEqual({ "ekin@orvane.test": "Ekin Aksoy", "ece@orvane.test": "Ece Su" });
    const r = initialFields({ mode: "reply", source: { ...src, from: { name: "Ekin A.", address: "ekin@orvane.test" } } }, "deniz@orvane.test", when);
    expect(r.to).toEqual(["ekin@orvane.test"]);
    expect(r.names["ekin@orvane.test"]).toBe("Ekin A.");
  });

  it("threading keeps the last 20 references and ends with the source", () => {
    const refs = Array.from({ length: 25 }, (_, i) => `r${i}@x`);
    const th = threading({ ...src, references: refs });
    expect(th.inReplyTo).toBe("m2@x");
    expect(th.references).toHaveLength(20);
    expect(th.references?.at(-1)).toBe("m2@x");
    expect(th.references?.[0]).toBe("r6@x");
    expect(threading({ ...src, messageId: undefined })).toEqual({});
  });

  it.each([
    ['Fatura: Mart/2026 "son"', "Fatura Mart 2026 son.eml"],
    ["  ", "posta.eml"],
    ["a".repeat(100), "a".repeat(80) + ".eml"],
  ])("the attached original of %j is %j", (s, name) => expect(originalName(s)).toBe(name));
});

describe("quote", () => {
  it("a reply names the date and the sender, escaped", () => {
    const q = buildQuote("reply", src, when);
    expect(q).toContain("3 Mar 2026, 10:00, Ekin &lt;Ar&gt; &lt;ekin@orvane.test&gt; yazdı:");
    expect(q.startsWith('<br><div style="font-family:Arial,Helvetica,sans-serif;font-size:13px;color:#475569">')).toBe(true);
    expect(q).toContain('<blockquote style="margin:0 0 0 8px;border-left:2px solid #CBD5E1;padding-left:12px"><p>Merhaba</p></blockquote>');
  });

  it("a forward lists sender, date, subject and recipients", () => {
    const q = buildQuote("forward", { ...src, from: { address: "ekin@orvane.test" } }, when);
    expect(q).toContain(
      "---------- İletilen mesaj ----------<br>Kimden: ekin@orvane.test<br>Tarih: 3 Mar 2026, 10:00<br>Konu: Toplantı<br>Kime: deniz@orvane.test, kaan@orvane.test",
    );
  });

  it("pre-wrapped text keeps its breaks, tabs and spaces; tags are untouched", () => {
    const html = '<div style="white-space:pre-wrap;word-break:break-word">a\n\tb   <a href="x  y">c</a></div><div>d  e</div>';
    const q = buildQuote("reply", { ...src, html }, when);
    expect(q).toContain(
      '<div style="white-space:pre-wrap;word-break:break-word">a<br>&nbsp;&nbsp;&nbsp; b&nbsp;&nbsp; <a href="x  y">c</a></div><div>d  e</div>',
    );
  });
});

describe("body assembly", () => {
  const base = {
    editorHtml: "<div>Selam</div>",
    editorText: "Selam",
    style: composeStyle("georgia", 16),
    quote: "<br><blockquote>Q</blockquote>",
    quoteText: " Q \n",
  };
  const sig = { html: "<div>-- Deniz</div>", text: "-- Deniz" };
  it.each([
    ["signature above the quote", sig, true, "<br><div>-- Deniz</div><br><blockquote>Q</blockquote>", "Selam\n\n-- Deniz\n\nQ"],
    ["signature below the quote", sig, false, "<br><blockquote>Q</blockquote><br><div>-- Deniz</div>", "Selam\n\nQ\n\n-- Deniz"],
    ["no signature", null, false, "<br><blockquote>Q</blockquote>", "Selam\n\nQ"],
  ])("%s", (_n, signature, above, tail, text) => {
    const out = assembleBody({ ...base, signature, sigAboveQuote: above });
    expect(out.html).toBe(`<div style="font-family:Georgia,'Times New Roman',serif;font-size:16px;line-height:1.5;color:#1F2937"><div>Selam</div></div>${tail}`);
    expect(out.text).toBe(text);
  });

  it("no quote and no signature add nothing", () => {
    expect(assembleBody({ ...base, quote: "", quoteText: "", signature: null, sigAboveQuote: false }).text).toBe("Selam");
  });

  it.each([
    ["unknown", 14, "Arial,Helvetica,sans-serif", 14],
    ["courier", 17, "'Courier New',Courier,monospace", 14],
    ["calibri", 18, "Calibri,Carlito,Arial,sans-serif", 18],
  ])("compose style of %s %d", (font, size, list, px) =>
    expect(composeStyle(font, size)).toBe(`font-family:${list};font-size:${px}px;line-height:1.5;color:#1F2937`),
  );
});

describe("drafts and send checks", () => {
  const empty = { to: [], cc: [], bcc: [], subject: " ", html: "", text: "", attachments: 0, fwdKeep: [], original: false };
  it.each([
    ["nothing", empty, true],
    ["only a Cc recipient", { ...empty, cc: ["a@x.com"] }, true],
    ["a To recipient", { ...empty, to: ["a@x.com"] }, false],
    ["a subject", { ...empty, subject: "x" }, false],
    ["body text", { ...empty, text: "x" }, false],
    ["an attachment", { ...empty, attachments: 1 }, false],
  ])("%s is empty: %s", (_n, d, out) => expect(isEmpty(d)).toBe(out));

  const reply = { ...empty, to: ["ekin@orvane.test"], subject: "Re: Plan", html: "" };
  const opened = snapshotKey(reply);
  it.each([
    ["an untouched reply", reply, opened, true],
    ["a reply with a word typed", { ...reply, html: "Olur", text: "Olur" }, opened, false],
    ["a reply with a recipient added", { ...reply, cc: ["a@x.com"] }, opened, false],
    ["a panel brought back with work in it", reply, null, false],
    ["an empty panel, whatever came before", empty, null, true],
  ])("closing %s asks nothing: %s", (_n, d, key, out) => expect(closesWithoutAsking(d, key)).toBe(out));

  it.each([
    ["Dosya ekte.", true],
    ["EKTEKİ tablo", true],
    ["ek olarak gönderiyorum", true],
    ["See attached", true],
    ["Dekte bir şey yok", false],
    ["eklemek istiyorum", false],
  ])("%j mentions an attachment: %s", (text, out) => expect(mentionsAttachment(text)).toBe(out));
});
