import { describe, expect, it } from "vitest";
import { altText, dataUrlBytes, encodeFirstFitting, imageHtml, inlineBytes, planImage, scaledSize, type Encoding } from "./inlineImages";

const KB = 1024;
const MB = 1048576;

describe("scaling", () => {
  it.each([
    [4000, 3000, 1600, 1200],
    [3000, 4000, 1200, 1600],
    [1600, 900, 1600, 900],
    [800, 600, 800, 600],
    [20000, 3, 1600, 1],
    [3, 3201, 1, 1600],
  ])("%i×%i becomes %i×%i", (w, h, ww, hh) => {
    const s = scaledSize(w, h);
    expect([s.width, s.height]).toEqual([ww, hh]);
  });
});

describe("what happens to an image", () => {
  it.each([
    ["a large GIF keeps its bytes (the 2 MB limit is checked on them)", "image/gif", 2.5 * MB, 4000, 3000, "keep"],
    ["a small PNG that needs no scaling keeps its bytes", "image/png", 200 * KB, 800, 600, "keep"],
    ["exactly 300 KB is still small", "image/jpeg", 307200, 800, 600, "keep"],
    ["a PNG over 300 KB is encoded again", "image/png", 307201, 800, 600, "png,jpeg 0.86,jpeg 0.7"],
    ["a small BMP is encoded", "image/bmp", 10 * KB, 100, 100, "jpeg 0.86,jpeg 0.7"],
    ["a photo that needs scaling is encoded as JPEG on white", "image/jpeg", 5 * MB, 4000, 3000, "jpeg 0.86,jpeg 0.7"],
    ["a small PNG that needs scaling is encoded", "image/png", 50 * KB, 3000, 100, "png,jpeg 0.86,jpeg 0.7"],
  ])("%s", (_name, type, size, w, h, want) => {
    const p = planImage({ type, size }, w, h);
    if (want === "keep") return expect(p.keep).toBe(true);
    expect(p.keep).toBe(false);
    if (p.keep) return;
    expect(p.steps.map((s) => (s.quality ? `jpeg ${s.quality}` : "png")).join(",")).toBe(want);
    expect(p.white).toBe(type !== "image/png");
  });

  it("a resized photo is drawn at the scaled size", () => {
    expect(planImage({ type: "image/jpeg", size: 5 * MB }, 4000, 3000)).toMatchObject({ width: 1600, height: 1200 });
  });
});

// A data URL whose payload stands for `bytes` bytes.
const url = (type: string, bytes: number) => `data:${type};base64,${"A".repeat(Math.ceil((bytes * 4) / 3))}`;

describe("encoding in steps", () => {
  const png: Encoding = { type: "image/png", limit: MB };
  const j86: Encoding = { type: "image/jpeg", quality: 0.86, limit: 2 * MB };
  const j70: Encoding = { type: "image/jpeg", quality: 0.7, limit: 2 * MB };

  it.each([
    ["a PNG within 1 MB is taken", { png: 0.9 * MB }, "png"],
    ["a PNG over 1 MB falls back to JPEG 0.86", { png: 1.2 * MB, j86: 1.5 * MB }, "j86"],
    ["a failed PNG falls back to JPEG", { png: null, j86: 1 * MB }, "j86"],
    ["JPEG 0.86 over 2 MB falls back to 0.7", { png: 3 * MB, j86: 2.2 * MB, j70: 1.9 * MB }, "j70"],
    ["still over 2 MB is refused", { png: 3 * MB, j86: 2.6 * MB, j70: 2.1 * MB }, null],
    ["an encoder that ignores the type (no WebP/PNG support) does not count", { png: "image/jpeg", j86: 1 * MB }, "j86"],
  ])("%s", async (_name, sizes: Record<string, number | null | string>, want) => {
    const names = new Map([[png, "png"], [j86, "j86"], [j70, "j70"]]);
    const made = new Map<string, string>();
    const r = await encodeFirstFitting([png, j86, j70], async (e) => {
      const v = sizes[names.get(e)!];
      if (v === null || v === undefined) throw new Error("cannot encode");
      const u = typeof v === "string" ? url(v, 10) : url(e.type, v);
      made.set(names.get(e)!, u);
      return u;
    });
    expect(r).toBe(want ? made.get(want) : null);
  });
});

describe("size accounting and the element", () => {
  it("counts three quarters of the Base64 length of data-URL images only", () => {
    expect(dataUrlBytes("data:image/png;base64,AAAA")).toBe(3);
    expect(dataUrlBytes("data:image/png;base64,AAAAAA==")).toBe(6);
    expect(inlineBytes(["data:image/png;base64,AAAA", "https://x.test/a.png", "data:text/plain;base64,AAAA", "DATA:IMAGE/JPEG;BASE64,AAAAAAAA"])).toBe(9);
  });

  it("shows the image at most 640 px wide with the height in proportion", () => {
    expect(imageHtml("data:image/png;base64,AA", "tatil.foto.png", 1600, 1200)).toBe(
      '<img src="data:image/png;base64,AA" alt="tatil.foto" width="640" height="480" style="max-width:100%;height:auto">',
    );
    expect(imageHtml("data:image/png;base64,AA", "küçük", 300, 101)).toContain('alt="küçük" width="300" height="101"');
  });

  it.each([
    ["rapor.png", "rapor"],
    [".gizli", ".gizli"],
    ['<b onload="x">.png', "<b onload=\"x\">"],
  ])("alt of %j is %j", (name, alt) => expect(altText(name)).toBe(alt));

  it("escapes the alt text in the element", () => {
    expect(imageHtml("data:image/png;base64,AA", '"><script>.png', 10, 10)).toContain('alt="&quot;&gt;&lt;script&gt;"');
  });
});
