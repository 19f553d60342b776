import { describe, expect, it } from "vitest";
import type { SourceMessage } from "../compose/model";
import {
  boxHeight,
  forget,
  quickRecipients,
  quickSendBody,
  readIdentities,
  recall,
  recipientProblem,
  remember,
  reopenRequest,
  replyName,
  replySignature,
  shortList,
  signatureText,
  textAsHtml,
  type QuickInput,
} from "./quickReply";

const ME = "deniz@orvane.test";
const src = (over: Partial<SourceMessage> = {}): SourceMessage => ({
  uid: 7,
  folder: "inbox",
  messageId: "m1@x.test",
  references: ["r0@x.test"],
  subject: "Plan",
  date: "2026-03-02T09:30:00Z",
  from: { name: "Ekin Yılmaz", address: "ekin@orvane.test" },
  to: [{ address: ME }],
  html: "<p>Merhaba</p>",
  ...over,
});

describe("who a quick reply goes to", () => {
  it.each([
    ["sender only", src(), false, ["ekin@orvane.test"], []],
    ["own address in To and Cc is dropped, nothing more to offer", src({ cc: [{ address: "DENIZ@orvane.test" }] }), false, ["ekin@orvane.test"], []],
    ["another To recipient", src({ to: [{ address: ME }, { address: "kaan@orvane.test" }] }), true, ["ekin@orvane.test", "kaan@orvane.test"], []],
    ["a Cc recipient", src({ cc: [{ address: "kaan@orvane.test" }] }), true, ["ekin@orvane.test"], ["kaan@orvane.test"]],
    ["the sender again in Cc adds nobody", src({ cc: [{ address: "Ekin@orvane.test" }] }), false, ["ekin@orvane.test"], []],
    ["Reply-To replaces the sender", src({ replyTo: [{ address: "liste@x.test" }] }), false, ["liste@x.test"], []],
  ])("%s", (_n, s, offer, allTo, allCc) => {
    const r = quickRecipients(s, ME);
    expect(r.offerAll).toBe(offer);
    expect(r.all).toEqual({ to: allTo, cc: allCc });
    expect(r.reply.cc).toEqual([]);
  });

  it.each([
    [[], ""],
    [["a@x.tr"], "a@x.tr"],
    [["a@x.tr", "b@x.tr"], "a@x.tr, b@x.tr"],
    [["a@x.tr", "b@x.tr", "c@x.tr", "d@x.tr"], "a@x.tr, b@x.tr +2"],
  ])("the head lists %j as %j", (list, out) => expect(shortList(list)).toBe(out));

  it.each([
    ["the sender's name", src(), "Ekin Yılmaz"],
    ["the address without a name", src({ from: { address: "ekin@orvane.test" } }), "ekin@orvane.test"],
    ["the Reply-To person", src({ replyTo: [{ name: "Destek", address: "destek@x.test" }] }), "Destek"],
    ["nobody", src({ from: null }), ""],
  ])("the collapsed box names %s", (_n, s, out) => expect(replyName(s)).toBe(out));

  it.each([
    ["nobody to reply to", { to: [], cc: [] }, "Yanıtlanacak adres bulunamadı; tam pencerede açıp alıcı ekleyin", undefined],
    ["the first invalid address, Cc included", { to: ["ekin@orvane.test"], cc: ["bozuk@", "x y@z.tr"] }, "Geçersiz adres: {addr}", { addr: "bozuk@" }],
    ["a warning only (misspelt domain) is no refusal", { to: ["a@gmial.com"], cc: [] }, null, undefined],
  ])("%s", (_n, fields, text, vars) => {
    const p = recipientProblem(fields);
    expect(p?.text ?? null).toBe(text);
    expect(p?.vars).toEqual(vars);
  });
});

describe("identity and signature", () => {
  const answer = (over: Record<string, unknown> = {}, prefs: Record<string, unknown> = {}) => ({
    identities: [
      { id: "a", name: "İlk" },
      { id: "b", name: "Varsayılan", isDefault: true, bcc: ["arsiv@x.tr", "ARSIV@x.tr"], signature: { mode: "html", html: "<div>Deniz<br>Orvane</div>" }, ...over },
    ],
    prefs: { sigOnReply: true, ...prefs },
  });

  it.each([
    ["nothing loaded (the request failed)", undefined, null],
    ["a malformed answer", { identities: "x" }, null],
    ["the one marked default", answer(), "b"],
    ["the first without a default", { identities: [{ id: "a" }, { id: "b" }] }, "a"],
    ["a numeric id, entries without one skipped", { identities: [{ name: "x" }, { id: 4 }] }, "4"],
  ])("%s", (_n, a, id) => expect(readIdentities(a).identity?.id ?? null).toBe(id));

  it("without prefs no signature goes on a reply and it sits above the quote", () => {
    expect(readIdentities({ identities: [{ id: "a" }] }).prefs).toEqual({ sigOnReply: false, sigAboveQuote: true, sigSeparator: false });
  });

  it.each([
    ["free-form signature on replies", answer(), { html: "<div>Deniz<br>Orvane</div>", text: "Deniz\nOrvane" }],
    ["with the separator", answer({}, { sigSeparator: true }), { html: "<div>-- </div><div>Deniz<br>Orvane</div>", text: "-- \nDeniz\nOrvane" }],
    ["replies without signature", answer({}, { sigOnReply: false }), null],
    ["identity without signature", answer({ signature: { mode: "none" } }), null],
    ["an empty free-form signature", answer({ signature: { mode: "html", html: "  " } }), null],
    ["no identity at all", undefined, null],
  ])("%s", (_n, a, out) => expect(replySignature(readIdentities(a))).toEqual(out));

  it("signature text: block ends and <br> break lines, entities decoded, blank runs squeezed", () => {
    expect(signatureText("<p>A &amp; B</p><p></p><p></p><div>x&nbsp;y &lt;z&gt;</div>")).toBe("A & B\n\nx y <z>");
  });
});

describe("what a quick reply sends", () => {
  const settings = { composeFont: "arial", composeSize: 14, readReceiptDefault: false, dsnDefault: false, followUpDefault: 0 };
  const input = (over: Partial<QuickInput> = {}): QuickInput => ({
    account: { id: "acc1", email: ME, displayName: "Deniz" },
    source: src({ to: [{ address: ME }, { address: "kaan@orvane.test" }] }),
    mode: "reply",
    text: "Tamam <geliyorum> & sen?\nGörüşürüz\n\n",
    ids: readIdentities(undefined),
    settings,
    when: () => "2.3.2026, 12:30",
    toText: (h) => h.replace(/<[^>]*>/g, " ").replace(/\s+/g, " "),
    ...over,
  });

  it("a reply: escaped text with line breaks, the quote, threading, no attachments", () => {
    const b = quickSendBody(input());
    expect(b).toMatchObject({
      to: ["ekin@orvane.test"],
      cc: [],
      bcc: [],
      subject: "Re: Plan",
      fromName: "Deniz",
      inReplyTo: "m1@x.test",
      references: ["r0@x.test", "m1@x.test"],
      replyTo: { folder: "inbox", uid: 7 },
    });
    expect(b.attachments).toBeUndefined();
    const html = b.html as string;
    expect(html).toMatch(/^<div style="font-family:Arial,Helvetica,sans-serif;font-size:14px;line-height:1.5;color:#1F2937">Tamam &lt;geliyorum&gt; &amp; sen\?<br>Görüşürüz<\/div>/);
    expect(html).toContain("Ekin Yılmaz &lt;ekin@orvane.test&gt; yazdı:");
    expect(html).toContain("<p>Merhaba</p></blockquote>");
    expect(b.text).toMatch(/^Tamam <geliyorum> & sen\?\nGörüşürüz\n\n.*yazdı: Merhaba/);
  });

  it("reply to all reaches the other recipients; a subject already replied to keeps its prefix", () => {
    const b = quickSendBody(input({ mode: "replyAll", source: src({ subject: "YNT: Plan", to: [{ address: ME }, { address: "kaan@orvane.test" }] }) }));
    expect(b.to).toEqual(["ekin@orvane.test", "kaan@orvane.test"]);
    expect(b.subject).toBe("YNT: Plan");
  });

  it("the default identity names the sender, adds its Bcc once and its signature below the quote when asked", () => {
    const ids = readIdentities({
      identities: [{ id: "b", name: "Deniz K.", organization: "Orvane", replyTo: ["yanit@x.tr"], bcc: ["arsiv@x.tr", "ARSIV@x.tr"], signature: { mode: "html", html: "<b>DK</b>" } }],
      prefs: { sigOnReply: true, sigAboveQuote: false },
    });
    const b = quickSendBody(input({ ids }));
    expect(b).toMatchObject({ fromName: "Deniz K.", organization: "Orvane", replyToAddress: ["yanit@x.tr"], bcc: ["arsiv@x.tr"] });
    expect(b.html as string).toMatch(/<\/blockquote><br><b>DK<\/b>$/);
    expect(b.text as string).toMatch(/Merhaba\n\nDK$/);
  });

  it("the chosen defaults of the compose panel go along", () => {
    const b = quickSendBody(input({ settings: { ...settings, readReceiptDefault: true, dsnDefault: true, followUpDefault: 3 } }));
    expect(b).toMatchObject({ readReceipt: true, dsn: true, followUpDays: 3 });
    expect(quickSendBody(input()).readReceipt).toBeUndefined();
  });

  it("without a message id there are no threading fields", () => {
    const b = quickSendBody(input({ source: src({ messageId: undefined }) }));
    expect(b.inReplyTo).toBeUndefined();
    expect(b.references).toBeUndefined();
  });

  it("the full panel gets the same mode and recipients, the text as escaped HTML and nothing attached", () => {
    const r = reopenRequest(input({ mode: "replyAll", settings: { ...settings, followUpDefault: 7 } }));
    expect(r).toMatchObject({ mode: "replyAll", accId: "acc1", to: ["ekin@orvane.test", "kaan@orvane.test"], cc: [], subject: "Re: Plan" });
    expect(r.source?.uid).toBe(7);
    expect(r.restore).toMatchObject({ html: "Tamam &lt;geliyorum&gt; &amp; sen?<br>Görüşürüz", attachments: [], followUpDays: 7, sig: false });
  });

  it.each([
    ["<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"],
    ["a\r\nb\nc", "a<br>b<br>c"],
    ['"q" \'s\'', "&quot;q&quot; &#39;s&#39;"],
  ])("typed %j becomes %j", (text, html) => expect(textAsHtml(text)).toBe(html));
});

describe("the box", () => {
  it("keeps text and mode per message until it is forgotten", () => {
    remember("acc|inbox|1", { text: "yarım", mode: "replyAll", open: true });
    remember("acc|inbox|2", { text: "başka", mode: "reply", open: true });
    expect(recall("acc|inbox|1")).toEqual({ text: "yarım", mode: "replyAll", open: true });
    expect(recall("acc|sent|1")).toEqual({ text: "", mode: "reply", open: false });
    forget("acc|inbox|1");
    expect(recall("acc|inbox|1").text).toBe("");
    expect(recall("acc|inbox|2").text).toBe("başka");
  });

  it.each([
    [10, 64],
    [150, 150],
    [900, 280],
  ])("content %i px high gives a %i px box", (content, out) => expect(boxHeight(content, 64)).toBe(out));
});
