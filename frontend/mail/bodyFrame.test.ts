// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { framePolicy, frameDocument, hasOwnColours, linkOfEvent, remoteImagesAllowed, scrubBody, withTrustedSender } from "./bodyFrame";

describe("remote images", () => {
  const base = { setting: false, thisMessage: false, trusted: ["ali@ornek.test"], sender: "Ali@Ornek.test", inSpam: false };
  it.each([
    ["blocked by default for strangers", { sender: "x@y.test" }, false],
    ["allowed for a trusted sender", {}, true],
    ["a trusted sender in spam stays blocked", { inSpam: true }, false],
    ["the setting allows them, even in spam", { inSpam: true, setting: true }, true],
    ["a choice for this message allows them", { sender: "x@y.test", thisMessage: true }, true],
    ["no sender is never trusted", { sender: null }, false],
  ])("%s", (_n, over, out) => expect(remoteImagesAllowed({ ...base, ...over })).toBe(out));

  it("keeps the trusted list lower-case, unique and to its last 500", () => {
    const long = Array.from({ length: 500 }, (_, i) => `a${i}@x.test`);
    const next = withTrustedSender(long, " A3@X.test ");
    expect(next).toHaveLength(500);
    expect(next.at(-1)).toBe("a3@x.test");
    expect(next.filter((x) => x === "a3@x.test")).toHaveLength(1);
  });
});

describe("the frame's document", () => {
  it("carries its own policy first: no scripts, no loads but data/cid/blob images unless allowed", () => {
    const doc = frameDocument({ html: "<p>x</p>" }, { remote: false });
    const head = doc.slice(0, doc.indexOf("<body>"));
    expect(head).toContain('http-equiv="Content-Security-Policy"');
    expect(head).toContain('name="referrer" content="no-referrer"');
    expect(framePolicy(false)).toMatch(/default-src 'none'.*img-src data: cid: blob:;/);
    expect(framePolicy(false)).not.toContain("https:");
    expect(framePolicy(true)).toContain("img-src data: cid: blob: https:");
    for (const d of ["script-src 'none'", "form-action 'none'", "base-uri 'none'", "frame-src 'none'", "connect-src 'none'", "object-src 'none'"])
      expect(framePolicy(true)).toContain(d);
  });

  // In the dark theme a body follows it unless it brings colours of its own.
  it.each([
    ["a text body", { text: "merhaba" }, true],
    ["plain markup", { html: "<p>merhaba <b>dünya</b></p>" }, true],
    ["a styled text colour", { html: '<p style="color:#333">x</p>' }, false],
    ["a background in a style", { html: '<div style="padding:0;background-color: white">x</div>' }, false],
    ["the old bgcolor attribute", { html: '<table bgcolor="#ffffff"><tr><td>x</td></tr></table>' }, false],
    ["a font colour", { html: '<font color="red">x</font>' }, false],
    ["a word that only looks like one", { html: "<p>Renk: color is a word, background too</p>" }, true],
  ])("dark theme, %s: dark frame %s", (_n, body, dark) => {
    const doc = frameDocument(body, { remote: false, dark: true });
    expect(doc.includes("color-scheme:dark")).toBe(dark);
    expect(frameDocument(body, { remote: false }).includes("color-scheme:light")).toBe(true);
  });

  it("finds colours of its own in styles and attributes", () => {
    expect(hasOwnColours('<td style="COLOR: red">')).toBe(true);
    expect(hasOwnColours("<p>no colours here</p>")).toBe(false);
  });

  it("shows a text body escaped and preformatted", () => {
    expect(frameDocument({ text: "<b>a</b> & b" }, { remote: false })).toContain("<pre>&lt;b&gt;a&lt;/b&gt; &amp; b</pre>");
  });

  it.each([
    ["meta refresh", '<meta http-equiv="refresh" content="0;url=https://x.test">k', "k"],
    ["base address", '<base href="https://x.test/">k', "k"],
    ["script and noscript", "<script>alert(1)</script><noscript><img src=x></noscript>k", "k"],
    ["nested frames", '<iframe srcdoc="<script>1</script>"></iframe><frameset><frame src="x"></frameset>k', "k"],
    ["objects and embeds", '<object data="x.swf"></object><embed src="x">k', "k"],
    ["event handlers", '<p onclick="x()" ONMOUSEOVER="y()">k</p>', "<p>k</p>"],
    ["script links, with control characters", '<a href="java\u0009script:alert(1)">k</a><a href=" JavaScript:x">l</a>', "<a>k</a><a>l</a>"],
    ["forms keep their text", '<form action="https://x.test"><input name="p">k</form>', '<input name="p">k'],
    ["svg handlers", '<svg><a xlink:href="javascript:x"><text onload="y()">k</text></a></svg>', "<svg><a><text>k</text></a></svg>"],
  ])("removes %s", (_n, html, out) => expect(scrubBody(html)).toBe(out));

  it.each([
    ['<svg><style><img src=x onerror=alert(1)></style></svg><noscript><p title="</noscript><img src=x onerror=alert(1)>">'],
    ["<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style></mglyph></table></mtext></math>"],
    ["<form><math><mtext></form><form><mglyph><style></math><img src onerror=alert(1)>"],
  ])("leaves re-parse tricks inert once in the frame: %s", (html) => {
    const out = scrubBody(html);
    // The frame parses the markup again: nothing with a handler may appear then.
    const again = new DOMParser().parseFromString(`<!doctype html><body>${out}`, "text/html");
    expect(again.querySelector("[onerror], script")).toBeNull();
    expect(scrubBody(out)).toBe(out);
  });
});

describe("links of a click", () => {
  const el = (html: string) => {
    const d = document.createElement("div");
    d.innerHTML = html;
    return d.querySelector("span, a")!;
  };
  it.each([
    ["the link around the target", '<a href="https://x.test/y"><span>Gir</span></a>', { href: "https://x.test/y", text: "Gir" }],
    ["a bare # is ignored", '<a href="#"><span>x</span></a>', null],
    ["no link", "<span>x</span>", null],
  ])("%s", (_n, html, out) => expect(linkOfEvent(el(html))).toEqual(out));

  it("cuts the text to 300 characters", () => expect(linkOfEvent(el(`<a href="https://x.test">${"a".repeat(400)}</a>`))?.text).toHaveLength(300));
});
