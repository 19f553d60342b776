// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  applySizeMarks,
  bareSubject,
  colourKey,
  defaultTextColour,
  dropDefaultColours,
  EMOJI_SETS,
  fillTemplate,
  linkAccepted,
  linkHtml,
  nameFromAddress,
  parseRecent,
  pushRecent,
  QUOTE_STYLE,
  quoteLine,
  unquoteLine,
  templateValues,
  unwrapBareSpans,
} from "./editorFormat";

const box = (html: string) => {
  const el = document.createElement("div");
  el.innerHTML = html;
  return el;
};

describe("link addresses", () => {
  it.each([
    ["https://orvane.test", true],
    ["  HTTP://Orvane.Test/yol?a=1  ", true],
    ["https://", false],
    ["https://localhost", false],
    ["https://orvane.", false],
    ["https://orv ane.test", false],
    ['https://orvane.test/"x', false],
    ["https://orvane.test/<b>", false],
    ["ftp://orvane.test", false],
    ["javascript:alert(1)//a.b", false],
    ["orvane.test", false],
    ["mailto:ekin@orvane.test", true],
    ["MAILTO:ekin@orvane.test", true],
    ["mailto:ekin@orvane", false],
    ["mailto:@orvane.test", false],
    ["mailto:ekin", false],
  ])("%j → %s", (a, ok) => expect(linkAccepted(a)).toBe(ok));

  it("the inserted anchor escapes address and text and ends with a non-breaking space", () => {
    expect(linkHtml("https://a.test/?q=1&r=2", "")).toBe('<a href="https://a.test/?q=1&amp;r=2">https://a.test/?q=1&amp;r=2</a>&nbsp;');
    expect(linkHtml(" https://a.test ", "<b>x</b>")).toBe('<a href="https://a.test">&lt;b&gt;x&lt;/b&gt;</a>&nbsp;');
  });
});

describe("sizes", () => {
  it.each([
    ["wraps the marked text in a sized span", 'a<font size="7">b</font>c', 18, 'a<span style="font-size: 18px;">b</span>c'],
    ["removes sizes inside and unwraps spans left bare", '<font size="7">x<span style="font-size: 24px;">y</span><span style="font-size: 12px; color: red;">z</span></font>', 12, '<span style="font-size: 12px;">xy<span style="color: red;">z</span></span>'],
    ["Normal unwraps the marker", 'a<font size="7">b</font>', null, "ab"],
    ["Normal lifts the text out of a sized span around it", '<span style="font-size: 24px;">a<font size="7">b</font>c</span>', null, '<span style="font-size: 24px;">a</span>b<span style="font-size: 24px;">c</span>'],
    ["Normal keeps the other styles of the span around it", '<span style="font-size: 24px; color: red;"><font size="7">b</font></span>', null, '<span style="color: red;">b</span>'],
  ])("%s", (_n, html, px, out) => {
    const el = box(html);
    expect(applySizeMarks(el, px)).not.toBeNull();
    expect(el.innerHTML).toBe(out);
  });

  it("no marker changes nothing", () => {
    const el = box('<span style="font-size: 18px;">a</span>');
    expect(applySizeMarks(el, 12)).toBeNull();
    expect(el.innerHTML).toBe('<span style="font-size: 18px;">a</span>');
  });

  it("spans without attributes are unwrapped, others stay", () => {
    const el = box('<span>a</span><span style="">b</span><span class="k">c</span>');
    unwrapBareSpans(el);
    expect(el.innerHTML).toBe('ab<span class="k">c</span>');
  });
});

describe("colours", () => {
  it.each([
    ["#1F2937", "31,41,55"],
    ["#abc", "170,187,204"],
    ["rgb(31, 41, 55)", "31,41,55"],
    ["rgba(0, 0, 0, 0)", "0,0,0,0"],
    ["rgba(1, 2, 3, 1)", "1,2,3"],
  ])("%s → %s", (c, k) => expect(colourKey(c)).toBe(k));

  it("the default colour comes from the compose style", () => {
    expect(defaultTextColour("font-family:Arial;font-size:14px;color:#123456")).toBe("#123456");
    expect(defaultTextColour("font-family:Arial;background-color:#fff")).toBe("#1F2937");
  });

  it("default text colours and transparent backgrounds go; other colours stay", () => {
    const el = box(
      '<span style="color: rgb(31, 41, 55);">a</span><span style="color: rgb(220, 38, 38);">b</span><span style="background-color: transparent;">c</span><span style="color: rgb(31, 41, 55); background-color: rgb(254, 240, 138);">d</span>',
    );
    dropDefaultColours(el, "#1F2937");
    expect(el.innerHTML).toBe('a<span style="color: rgb(220, 38, 38);">b</span>c<span style="background-color: rgb(254, 240, 138);">d</span>');
  });
});

describe("quotes", () => {
  const style = (el: Element | null) => el?.getAttribute("style");

  it("wraps a bare text line and a block with the quote look", () => {
    const el = box("bir<br>iki<div>üç</div>");
    const q = quoteLine(el, el.firstChild!)!;
    expect(style(q)).toBe(QUOTE_STYLE);
    expect(el.innerHTML).toBe(`<blockquote style="${QUOTE_STYLE}"><div>bir<br></div></blockquote>iki<div>üç</div>`);
    const el2 = box("<div>a</div><div>b</div>");
    quoteLine(el2, el2.lastChild!.firstChild!);
    expect(el2.innerHTML).toBe(`<div>a</div><blockquote style="${QUOTE_STYLE}"><div>b</div></blockquote>`);
  });

  it("unquoting the only line removes the quote and strips its look", () => {
    const el = box("");
    const q = quoteLine(el, box("<div>x</div>").firstChild!)!;
    q.innerHTML = '<div style="border-left: 3px solid #cbd5e1; padding-left: 1ex; color: #475569; font-weight: bold;">metin</div>';
    const div = unquoteLine(el, q.firstChild!.firstChild!)!;
    expect(el.querySelector("blockquote")).toBeNull();
    expect(div.outerHTML).toBe('<div style="font-weight: bold;">metin</div>');
  });

  it("unquoting a middle line splits the quote in two", () => {
    const el = box(`<blockquote style="${QUOTE_STYLE}"><div>a</div><div>b</div><div>c</div></blockquote>`);
    unquoteLine(el, el.querySelectorAll("blockquote div")[1].firstChild!);
    expect(el.innerHTML).toBe(`<blockquote style="${QUOTE_STYLE}"><div>a</div></blockquote><div>b</div><blockquote style="${QUOTE_STYLE}"><div>c</div></blockquote>`);
  });

  it("a quote left with only an image stays; one left empty goes", () => {
    const el = box(`<blockquote style="${QUOTE_STYLE}"><div>a</div><div><img src="x.png"></div></blockquote>`);
    unquoteLine(el, el.querySelector("blockquote div")!.firstChild!);
    expect(el.querySelectorAll("blockquote")).toHaveLength(1);
    expect(el.querySelector("blockquote img")).not.toBeNull();
    const el2 = box(`<blockquote style="${QUOTE_STYLE}"><div>a</div><div><br></div></blockquote>`);
    unquoteLine(el2, el2.querySelector("blockquote div")!.firstChild!);
    expect(el2.querySelector("blockquote")).toBeNull();
  });

  it("a colour other than the quote's stays when unquoting", () => {
    const el = box(`<blockquote style="${QUOTE_STYLE}"><div style="border-left: 3px solid red; color: rgb(220, 38, 38);">a</div></blockquote>`);
    const div = unquoteLine(el, el.querySelector("blockquote div")!.firstChild!)!;
    expect(div.getAttribute("style")).toBe("color: rgb(220, 38, 38);");
  });

  it("outside a quote there is nothing to unquote", () => {
    const el = box("<div>a</div>");
    expect(unquoteLine(el, el.firstChild!.firstChild!)).toBeNull();
    expect(el.innerHTML).toBe("<div>a</div>");
  });
});

describe("recent emoji", () => {
  it("newest first, no repeats, at most 32", () => {
    expect(pushRecent(["a", "b", "c"], "b")).toEqual(["b", "a", "c"]);
    const long = Array.from({ length: 32 }, (_, i) => `e${i}`);
    const next = pushRecent(long, "new");
    expect(next).toHaveLength(32);
    expect(next[0]).toBe("new");
    expect(next).not.toContain("e31");
  });

  it.each([
    [null, []],
    ["not json", []],
    ['{"a":1}', []],
    ['["😀", 3, "", "😀", "👍"]', ["😀", "👍"]],
  ])("stored %j reads as %j", (s, out) => expect(parseRecent(s)).toEqual(out));

  it("each tab holds its own distinct single emoji", () => {
    const sizes = Object.fromEntries(EMOJI_SETS.map((s) => [s.label, s.list.length]));
    expect(sizes).toEqual({ Yüzler: 80, "El ve insan": 44, İş: 67, "Kalp ve simge": 44, "Doğa ve yemek": 39 });
    const all = EMOJI_SETS.flatMap((s) => s.list);
    expect(new Set(all).size).toBe(all.length);
  });
});

describe("templates", () => {
  it.each([
    ["Re: Fwd: RE: Teklif", "Teklif"],
    ["YNT: İLT: Toplantı", "Toplantı"],
    ["Teklif: Re", "Teklif: Re"],
    ["  Fw :Rapor", "Rapor"],
  ])("subject %j → %j", (s, out) => expect(bareSubject(s)).toBe(out));

  it.each([
    ["ayse.yilmaz@x.test", "Ayse Yilmaz"],
    ["__ismail-çelik__@x.test", "İsmail Çelik"],
    ["info@x.test", ""],
    ["no.reply@x.test", ""],
    ["user1234@x.test", ""],
  ])("name from %s → %j", (a, n) => expect(nameFromAddress(a)).toBe(n));

  it("fills the known variables escaped and leaves others", () => {
    const v = { ad: "Ayşe", tam_ad: "Ayşe Y", eposta: "a@x.test", adim: "Deniz", firmam: "<Orvane>", konu: "Teklif", tarih: "1 Ocak 2026" };
    expect(fillTemplate("Merhaba {ad}, {firmam} {bilinmeyen} {konu}", v)).toBe("Merhaba Ayşe, &lt;Orvane&gt; {bilinmeyen} Teklif");
  });
});

describe("template values", () => {
  it("the recipient's name comes from the source message, else from the address", () => {
    const source = { uid: 1, from: { name: "Ekin Kaya", address: "EKIN@orvane.test" }, to: [{ name: "", address: "deniz@orvane.test" }] };
    const base = { myName: "Deniz", organisation: "Orvane", subject: "Re: Teklif", today: new Date(2026, 0, 5) };
    const v = templateValues({ ...base, to: ["ekin@orvane.test"], source });
    expect(v).toEqual({ ad: "Ekin", tam_ad: "Ekin Kaya", eposta: "ekin@orvane.test", adim: "Deniz", firmam: "Orvane", konu: "Teklif", tarih: "5 Ocak 2026" });
    expect(templateValues({ ...base, to: ["kaan.demir@orvane.test"], source }).tam_ad).toBe("Kaan Demir");
    expect(templateValues({ ...base, to: [] }).ad).toBe("");
  });
});
