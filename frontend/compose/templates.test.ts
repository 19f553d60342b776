// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { BUILTIN_TEMPLATES } from "../core/settings";
import { templateValues } from "./editorFormat";
import { fillTemplateText, localTemplatesToMove, readTemplates, templateInsertHtml } from "./templates";
import { signatureByDefault } from "./useSignature";

const values = templateValues({
  to: ["ayse.kaya@ornek.example"],
  source: null,
  myName: "Deniz <Ersoy>",
  organisation: "Atlas",
  subject: "Re: Fwd: Teklif",
  today: new Date(2026, 11, 31),
});

describe("filling a template", () => {
  it("HTML gets escaped values, the subject plain ones", () => {
    expect(templateInsertHtml({ id: "1", name: "x", html: "<p>{ad} {tam_ad} / {adim} / {konu} / {tarih} / {yok}</p>" }, values)).toBe(
      "<p>Ayse Ayse Kaya / Deniz &lt;Ersoy&gt; / Teklif / 31 Aralık 2026 / {yok}</p>",
    );
    expect(fillTemplateText("{adim}: {konu}", values)).toBe("Deniz <Ersoy>: Teklif");
  });
  it("a template without HTML inserts its text escaped with line breaks", () => {
    expect(templateInsertHtml({ id: "1", name: "x", text: "Merhaba {ad},\n<b>x</b>" }, values)).toBe("Merhaba Ayse,<br>&lt;b&gt;x&lt;/b&gt;");
  });
  it("a script in a template is cleaned before it is filled", () => {
    expect(templateInsertHtml({ id: "1", name: "x", html: '<p onclick="x()">{ad}</p><script>alert(1)</script>' }, values)).toBe("<p>Ayse</p>");
  });
});

describe("the local templates worth moving", () => {
  it.each([
    ["unchanged built-ins stay behind", BUILTIN_TEMPLATES, []],
    ["a changed built-in moves", [{ ...BUILTIN_TEMPLATES[0], body: "Yeni metin" }], [{ name: "Teklif gönderimi", body: "Yeni metin" }]],
    ["a built-in text under another id moves", [{ ...BUILTIN_TEMPLATES[1], id: "x9" }], [{ name: BUILTIN_TEMPLATES[1].name, body: BUILTIN_TEMPLATES[1].body }]],
    ["own templates move", [{ id: "a", name: "Fatura", body: "Son gün" }], [{ name: "Fatura", body: "Son gün" }]],
  ])("%s", (_n, list, want) => expect(localTemplatesToMove(list)).toEqual(want));
});

describe("reading the templates answer", () => {
  it("keeps named entries, makes ids text and reads the maximum and the move", () => {
    expect(readTemplates({ templates: [{ id: 3, name: "a" }, { name: "no id" }, { id: "b" }], max: 5, localMigrated: false })).toEqual({
      templates: [{ id: "3", name: "a" }],
      max: 5,
      localMigrated: false,
    });
    expect(readTemplates(null)).toEqual({ templates: [], max: 50, localMigrated: true });
  });
});

describe("whether a panel starts with its signature", () => {
  it.each([
    ["new message", "new", true, false, true],
    ["reply without the preference", "reply", true, false, false],
    ["reply with it", "reply", true, true, true],
    ["forward with it", "forward", true, true, true],
    ["draft", "draft", true, true, false],
    ["identities not loaded yet", "new", false, true, false],
  ] as const)("%s", (_n, mode, loaded, onReply, want) => expect(signatureByDefault(mode, loaded, onReply)).toBe(want));
});
