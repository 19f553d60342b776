import { describe, expect, it } from "vitest";
import { applyDesign, DESIGN_KEYS, newBuilder, type Builder } from "./signatureBuilder";
import { builderHtml, builderText, detailHref, socialHref } from "./signatureRender";
import { fillPlaceholders, identitySignatureHtml, identitySignatureText, legacyHtml, legacyText, legacyToBuilder, tidy } from "./signatures";

const o = { iconBase: "https://posta.orvane.test/sig" };

/** A filled-in signature: three contact rows, two accounts, a logo and a footer note. */
function sample(): Builder {
  const b = newBuilder("Deniz Ersoy", "deniz@orvane.test");
  b.title = "Proje Yöneticisi";
  b.company = "Atlas Yazılım";
  b.details = [
    { kind: "phone", label: "Tel", value: "+90 (212) 555 01 23" },
    { kind: "email", label: "E-posta", value: "deniz@orvane.test" },
    { kind: "web", label: "Web", value: "atlasyazilim.example/" },
  ];
  b.social = [
    { net: "linkedin", url: "denizersoy" },
    { net: "threads", url: "@deniz" },
  ];
  b.logoUrl = "https://posta.orvane.test/sig-img/logo.png";
  b.disclaimer = "Bu ileti gizlidir.\nYanlışlıkla aldıysanız siliniz.";
  return b;
}

describe("builder signatures of every design", () => {
  for (const key of DESIGN_KEYS) {
    it(`${key} matches its golden HTML and text`, async () => {
      const b = applyDesign(sample(), key);
      await expect(builderHtml(b, o)).toMatchFileSnapshot(`./golden/signature-${key}.html`);
      await expect(builderText(b)).toMatchFileSnapshot(`./golden/signature-${key}.txt`);
    });
  }
  it("the flat layouts match theirs", async () => {
    for (const layout of ["logo-left", "logo-right", "logo-top", "text-only"] as const) {
      const b = { ...sample(), layout, socialPos: layout === "logo-left" ? ("logo" as const) : ("text" as const) };
      await expect(builderHtml(b, o)).toMatchFileSnapshot(`./golden/signature-${layout}.html`);
    }
  });
});

describe("contact rows and social addresses", () => {
  it.each([
    ["phone with plus, spaces and parentheses", { kind: "phone", value: "+90 (212) 555 01 23" }, "tel:+902125550123"],
    ["phone with fewer than 6 digits", { kind: "phone", value: "12 34" }, null],
    ["mobile", { kind: "mobile", value: "0532 111 22 33" }, "tel:05321112233"],
    ["e-mail", { kind: "email", value: "a@b.example" }, "mailto:a@b.example"],
    ["e-mail without a dot after the at sign", { kind: "email", value: "a@b" }, null],
    ["web without a scheme", { kind: "web", value: "orvane.example/iletisim" }, "https://orvane.example/iletisim"],
    ["web with another scheme", { kind: "web", value: "javascript:alert(1)" }, null],
    ["whatsapp with 8 digits", { kind: "whatsapp", value: "+90 532 111" }, "https://wa.me/90532111"],
    ["whatsapp with too few digits", { kind: "whatsapp", value: "1234567" }, null],
    ["free text", { kind: "text", value: "Pazartesi–Cuma" }, null],
  ])("%s", (_n, d, want) => expect(detailHref({ label: "", ...d })).toBe(want));

  it.each([
    ["threads handle with an at sign", { net: "threads", url: "@deniz" }, "https://www.threads.net/@deniz"],
    ["an http address is upgraded", { net: "linkedin", url: "http://linkedin.com/in/deniz" }, "https://linkedin.com/in/deniz"],
    ["www address", { net: "facebook", url: "www.facebook.com/deniz" }, "https://www.facebook.com/deniz"],
    ["handle is URL-encoded", { net: "github", url: "a b" }, "https://github.com/a%20b"],
    ["whatsapp keeps digits", { net: "whatsapp", url: "+90 532 111 22 33" }, "https://wa.me/905321112233"],
    ["unknown network", { net: "myspace", url: "deniz" }, null],
    ["a script address", { net: "x", url: "javascript:alert(1)" }, null],
  ])("%s", (_n, s, want) => expect(socialHref(s)).toBe(want));
});

describe("edge cases of the generators", () => {
  it("a builder with only a disclaimer gives the disclaimer block alone", () => {
    const b = { ...newBuilder(), disclaimer: "Gizlidir" };
    expect(builderHtml(b, o)).toBe('<div style="font-family:Arial,Helvetica,sans-serif;font-size:10px;line-height:1.45;color:#94A3B8;margin-top:12px;max-width:560px">Gizlidir</div>');
    expect(builderText(b)).toBe("-- \n\nGizlidir".replace("\n\n", "\n"));
  });
  it("a design whose cells are all empty gives an empty signature", () => {
    const b = applyDesign(newBuilder(), "t4");
    expect(builderHtml(b, o)).toBe("");
    expect(builderText(b)).toBe("");
  });
  it("texts are escaped and a bad colour falls back to the default", () => {
    const b = { ...newBuilder('<b>"x"</b>'), textColor: "red;background:url(x)" };
    const html = builderHtml(b, o);
    expect(html).toContain("&lt;b&gt;&quot;x&quot;&lt;/b&gt;");
    expect(html).toContain("color:#334155");
    expect(html).not.toContain("url(x)");
  });
  it("a logo must be https and its width stays within 40 … 400", () => {
    expect(builderHtml({ ...newBuilder("A"), logoUrl: "http://x.example/l.png" }, o)).not.toContain("<img");
    expect(builderHtml({ ...newBuilder("A"), logoUrl: "https://x.example/l.png", logoWidth: 900 }, o)).toContain("width:400px");
    expect(builderHtml({ ...newBuilder("A"), logoUrl: "https://x.example/l.png", logoWidth: 3 }, o)).toContain("width:40px");
  });
  it("inline header items in a grid share a line joined by the earlier item's separator", () => {
    const b = applyDesign({ ...newBuilder("Deniz"), title: "Yönetici", company: "Atlas" }, "t4");
    expect(builderText(b)).toBe("-- \nDeniz, Yönetici, Atlas");
    const t1 = applyDesign({ ...newBuilder("Deniz"), title: "Yönetici", company: "Atlas" }, "t1");
    expect(builderText(t1)).toBe("-- \nDeniz\nYönetici, Atlas");
  });
  it("row layout joins details by the separator, without labels when they are off", () => {
    const b = applyDesign(sample(), "t8");
    expect(builderText(b).split("\n")[2]).toBe("+90 (212) 555 01 23 | deniz@orvane.test | atlasyazilim.example");
  });
});

describe("an identity's signature", () => {
  const html = { mode: "html", html: "<p>Deniz</p><p>Atlas</p>" };
  it.each([
    ["none", { mode: "none" }, false, "", ""],
    ["html", html, false, "<p>Deniz</p><p>Atlas</p>", "Deniz\nAtlas"],
    ["html with the separator", html, true, "<div>-- </div><p>Deniz</p><p>Atlas</p>", "-- \nDeniz\nAtlas"],
  ])("%s", (_n, sig, separator, wantHtml, wantText) => {
    expect(identitySignatureHtml(sig, { ...o, separator })).toBe(wantHtml);
    expect(identitySignatureText(sig, { separator })).toBe(wantText);
  });
  it("a builder text that already begins with the separator gets no second one", () => {
    const sig = { mode: "builder", builder: newBuilder("Deniz") };
    expect(identitySignatureText(sig, { separator: true })).toBe("-- \nDeniz");
  });
  it("an older builder signature is rendered by its own generator", () => {
    const sig = { mode: "builder", builder: { template: "simple", name: "Deniz", title: "Yönetici", company: "Atlas", phone: "0212 555 01 23", accent: "bordo" } };
    const h = identitySignatureHtml(sig, { ...o, separator: false });
    expect(h).toContain("#B91C1C");
    expect(h).toContain('href="tel:02125550123"');
    expect(identitySignatureText(sig, { separator: false })).toBe("--\nDeniz\nYönetici, Atlas\n0212 555 01 23");
  });
});

describe("older builder signatures", () => {
  const l = { template: "card", name: "Deniz", title: "Yönetici", company: "Atlas", phone: "0212", website: "https://atlas.example/", accent: "yesil", social: { linkedin: "deniz", github: "x" }, disclaimer: "Not" };
  it("convert to version 2 with the accent, rows, social entries and layout", () => {
    const b = legacyToBuilder(l);
    expect(b.accent).toBe("#059669");
    expect(b.titleStyle.color).toBe("#059669");
    expect(b.details).toEqual([
      { kind: "phone", label: "Tel", value: "0212" },
      { kind: "web", label: "Web", value: "https://atlas.example/" },
    ]);
    expect(b.social).toEqual([{ net: "linkedin", url: "deniz" }]);
    expect([b.layout, b.divider, b.logoWidth]).toEqual(["card", false, 120]);
  });
  it("render icons in the accent colour's folder and the text version", () => {
    expect(legacyHtml(l, o)).toContain("https://posta.orvane.test/sig/yesil/linkedin.png");
    expect(legacyText(l)).toBe("--\nDeniz\nYönetici, Atlas\n0212\natlas.example\nLinkedIn: https://www.linkedin.com/in/deniz\n\nNot");
  });
});

describe("placeholders of the shared signature", () => {
  it.each([
    ["{unvan} · {departman}", { unvan: "Uzman" }, "Uzman"],
    ["{departman} | {unvan}", { unvan: "Uzman", departman: "Satış" }, "Satış | Uzman"],
    ["  {ad_soyad}   -  ", { ad_soyad: "Ekin" }, "Ekin"],
    ["{a} · · {b}", {}, "{a} · {b}"],
  ])("%s", (text, values, want) => {
    const b = fillPlaceholders({ ...newBuilder(), title: text }, values);
    expect(b.title).toBe(want);
  });
  it("rows and social entries that became empty are dropped", () => {
    const t = { ...newBuilder(), details: [{ kind: "phone", label: "Tel", value: "{telefon}" }, { kind: "email", label: "E-posta", value: "{eposta}" }], social: [{ net: "x", url: "{cep}" }] };
    const b = fillPlaceholders(t, { eposta: "e@orvane.test" });
    expect(b.details).toEqual([{ kind: "email", label: "E-posta", value: "e@orvane.test" }]);
    expect(b.social).toEqual([]);
    expect(tidy("a  \t b")).toBe("a b");
  });
});
