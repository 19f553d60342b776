// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { htmlToText, restoreImagesInElement, restoreImagesInText, sanitizeRich, sanitizeSimple } from "./safeHtml";

const rich = (html: string, remoteImages = false) => sanitizeRich(html, { remoteImages, serviceOrigin: "https://posta.orvane.test" });

describe("both sanitisers", () => {
  it.each([
    ["a script in a table cell goes with its content; the cell stays", "<table><tr><td>a<script>alert(1)</script>b</td></tr></table>", "<table><tbody><tr><td>ab</td></tr></tbody></table>"],
    ["an unknown element is unwrapped", "<custom-x>kalır <b>kalın</b></custom-x>", "kalır <b>kalın</b>"],
    ["comments are dropped", "a<!-- gizli -->b", "ab"],
    ["event handlers never survive", '<p onclick="x()" onmouseover="y()">p</p>', "<p>p</p>"],
    ["a javascript link loses its href", '<a href="javascript:alert(1)">x</a>', '<a target="_blank" rel="noopener noreferrer">x</a>'],
    ["an entity-split scheme is still refused", '<a href="java&#x09;script:alert(1)">x</a>', '<a target="_blank" rel="noopener noreferrer">x</a>'],
    ["mailto keeps its href and gets target", '<a href=" mailto:a@b.test ">x</a>', '<a href="mailto:a@b.test" target="_blank" rel="noopener noreferrer">x</a>'],
    ["forms, iframes, svg and math go with their content", '<form><input value="v">f</form><iframe src="https://x"></iframe><svg><a href="x">s</a></svg><math>m</math>ok', "ok"],
    ["style and title elements go", "<style>p{}</style><title>t</title><p>metin</p>", "<p>metin</p>"],
    ["text stays text", "&lt;script&gt;1 &amp; 2", "&lt;script&gt;1 &amp; 2"],
    ["empty input", "", ""],
    ["unclosed markup is recovered, not failed", "<b>kalın <i>eğik", "<b>kalın <i>eğik</i></b>"],
  ])("%s", (_n, input, out) => {
    expect(sanitizeSimple(input)).toBe(out);
    expect(rich(input)).toBe(out);
  });
});

describe("simple sanitiser", () => {
  it.each([
    ["an http image loses its source", '<img src="http://x.test/a.png" alt="a">', '<img alt="a">'],
    ["an https image keeps it", '<img src="https://x.test/a.png">', '<img src="https://x.test/a.png">'],
    ["a data image loses it", '<img src="data:image/png;base64,AAAA">', "<img>"],
    ["a style with url( is dropped", '<p style="color:red; background: url (x)">p</p>', "<p>p</p>"],
    ["a style with an escaped url( is dropped", '<p style="background:\\75 rl(https://t.test/x)">p</p>', "<p>p</p>"],
    ["expression, @import and behavior drop the style", '<p style="width:expression(1)">a</p><p style="@import x">b</p><p style="behavior:x">c</p>', "<p>a</p><p>b</p><p>c</p>"],
    ["an ordinary style stays", '<p style="color:red;font-size:12px">p</p>', '<p style="color:red;font-size:12px">p</p>'],
    ["rich-only tags are unwrapped", "<pre>kod</pre><code>x</code>", "kodx"],
    ["rich-only attributes are dropped", '<td nowrap background="https://x.test/b.png">c</td>', "c"],
    ["basic attributes are kept", '<font face="Arial" color="#f00" size="3">f</font>', '<font face="Arial" color="#f00" size="3">f</font>'],
  ])("%s", (_n, input, out) => expect(sanitizeSimple(input)).toBe(out));
});

describe("rich sanitiser", () => {
  it.each([
    ["a remote image waits as a placeholder with an empty alt", '<img src="http://x.test/a.png">', false, '<img data-ov-src="http://x.test/a.png" alt="">'],
    ["a placeholder keeps a given alt", '<img src="https://x.test/a.png" alt="logo">', false, '<img data-ov-src="https://x.test/a.png" alt="logo">'],
    ["allowed remote images load", '<img src="http://x.test/a.png">', true, '<img src="http://x.test/a.png">'],
    ["an existing placeholder loads when allowed", '<img data-ov-src="https://x.test/a.png">', true, '<img src="https://x.test/a.png">'],
    ["the service's own host always loads", '<img src="https://posta.orvane.test/v1/bimi/a.svg">', false, '<img src="https://posta.orvane.test/v1/bimi/a.svg">'],
    ["the service's host over http does not count", '<img src="http://posta.orvane.test/a.png">', false, '<img data-ov-src="http://posta.orvane.test/a.png" alt="">'],
    ["a data png stays", '<img src="data:image/png;base64,iVBO Rw0=">', false, '<img src="data:image/png;base64,iVBO Rw0=">'],
    ["an svg data image loses its source", '<img src="data:image/svg+xml;base64,PHN2Zz4=">', false, "<img>"],
    ["an address with a quote is refused", "<img src='https://x.test/a\"b.png'>", true, "<img>"],
    ["src elsewhere than img is dropped", '<span src="https://x.test/a.png">s</span>', true, "<span>s</span>"],
    ["a remote background waits", '<div background="https://x.test/b.png">c</div>', false, '<div data-ov-bg="https://x.test/b.png">c</div>'],
    ["a data background is dropped", '<table background="data:image/png;base64,AA"><tr><td>c</td></tr></table>', true, "<table><tbody><tr><td>c</td></tr></tbody></table>"],
    ["position and top go, colour stays", '<p style="color:red;position:fixed;top:0">p</p>', false, '<p style="color:red">p</p>'],
    ["background:url(x) loses the background", '<p style="background:url(x);color:blue">p</p>', false, '<p style="color:blue">p</p>'],
    ["and the remaining initial background goes with it", '<p style="background-image:url(x);background-color:initial;color:red">p</p>', false, '<p style="color:red">p</p>'],
    ["image-set is removed", '<p style="background-image:image-set(&quot;a.png&quot; 1x)">p</p>', false, "<p>p</p>"],
    ["transform, animation, z-index, inset-x, cursor go", '<p style="transform:none;animation-name:x;z-index:9;inset-inline:0;cursor:pointer;margin:0">p</p>', false, '<p style="margin:0">p</p>'],
    ["an escaped property name is still caught", '<p style="posit\\69 on:fixed;color:red">p</p>', false, '<p style="color:red">p</p>'],
    ["a semicolon inside quotes does not split", "<p style=\"font-family:'a;b';color:red\">p</p>", false, "<p style=\"font-family:'a;b';color:red\">p</p>"],
    ["rich tags stay", "<pre>kod</pre><dl><dt>a</dt><dd>b</dd></dl>", false, "<pre>kod</pre><dl><dt>a</dt><dd>b</dd></dl>"],
  ])("%s", (_n, input, remote, out) => expect(rich(input, remote)).toBe(out));
});

describe("restoring images", () => {
  it("text form turns placeholders into real attributes", () => {
    const held = rich('<img src="http://x.test/a.png"><div background="https://x.test/b.png">c</div>');
    expect(held).toBe('<img data-ov-src="http://x.test/a.png" alt=""><div data-ov-bg="https://x.test/b.png">c</div>');
    expect(restoreImagesInText(held)).toBe('<img alt="" src="http://x.test/a.png"><div background="https://x.test/b.png">c</div>');
  });

  it("markup without placeholders is returned unchanged", () => {
    const html = "<p>aynı  <b>kalır</b>";
    expect(restoreImagesInText(html)).toBe(html);
  });

  it("element form works in place, the element itself included", () => {
    const div = document.createElement("div");
    div.setAttribute("data-ov-bg", "https://x.test/b.png");
    div.innerHTML = '<img data-ov-src="https://x.test/a.png" alt="">';
    restoreImagesInElement(div);
    expect(div.outerHTML).toBe('<div background="https://x.test/b.png"><img alt="" src="https://x.test/a.png"></div>');
  });
});

describe("htmlToText", () => {
  it.each([
    ["breaks and blocks", "<p>Merhaba,</p><p>Nasılsın?<br>İyi misin?</p>", "Merhaba,\nNasılsın?\nİyi misin?"],
    ["br in any form", "a<br/>b<BR >c<br class=x>d", "a\nb\nc\nd"],
    ["trailing spaces before a break go", "<div>a   </div><div>b\t</div>", "a\nb"],
    ["three or more breaks become two", "a<br><br><br><br>b", "a\n\nb"],
    ["lists and tables", "<ul><li>bir</li><li>iki</li></ul><table><tr><td>x</td></tr><tr><td>y</td></tr></table>", "bir\niki\nx\ny"],
    ["entities are decoded", "1 &lt; 2 &amp;&nbsp;3", "1 < 2 &\u00a03"],
    ["style and script text is not text", "<style>p{color:red}</style><p>metin</p><script>x()</script>", "metin"],
    ["empty", "", ""],
  ])("%s", (_n, input, out) => expect(htmlToText(input)).toBe(out));
});
