import { describe, expect, it } from "vitest";
import { badgeText, canPreview, clampDrag, clampToWindow, meterText, readStoredSize, resizeRect, type Edge, type Rect } from "./panelFrame";

const win = { width: 1200, height: 800 };

describe("dragging and the window shrinking", () => {
  it.each([
    [{ left: 100, top: 100 }, { left: 100, top: 100 }],
    [{ left: -50, top: -10 }, { left: 0, top: 0 }],
    [{ left: 1150, top: 790 }, { left: 1080, top: 756 }],
  ])("a drag to %o ends at %o", (p, want) => expect(clampDrag(p, win)).toEqual(want));

  it.each([
    [{ left: 1080, top: 756 }, { left: 1040, top: 740 }],
    [{ left: 20, top: 30 }, { left: 20, top: 30 }],
  ])("after a resize %o is pulled to %o", (p, want) => expect(clampToWindow(p, win)).toEqual(want));

  it("a window narrower than the margin keeps the panel at the left edge", () => {
    expect(clampDrag({ left: 40, top: 20 }, { width: 100, height: 30 })).toEqual({ left: 0, top: 0 });
  });
});

describe("resizing by a handle", () => {
  const start: Rect = { left: 300, top: 200, width: 600, height: 400 };
  it.each<[Edge, number, number, Rect]>([
    ["e", 100, 0, { left: 300, top: 200, width: 700, height: 400 }],
    ["w", -100, 0, { left: 200, top: 200, width: 700, height: 400 }],
    ["s", 0, 50, { left: 300, top: 200, width: 600, height: 450 }],
    ["n", 0, -50, { left: 300, top: 150, width: 600, height: 450 }],
    // not below 480 × 340; the opposite edges stay put
    ["se", -500, -500, { left: 300, top: 200, width: 480, height: 340 }],
    ["nw", 500, 500, { left: 420, top: 260, width: 480, height: 340 }],
    // not past the window's edges
    ["ne", 900, -900, { left: 300, top: 0, width: 900, height: 600 }],
    ["sw", -900, 900, { left: 0, top: 200, width: 900, height: 600 }],
    // fractions become whole pixels
    ["e", 10.6, 0, { left: 300, top: 200, width: 611, height: 400 }],
  ])("%s by (%d, %d)", (edge, dx, dy, want) => expect(resizeRect(start, edge, dx, dy, win)).toEqual(want));
});

describe("the kept size", () => {
  it.each<[unknown, { w: number; h: number } | null]>([
    [{ w: 640, h: 480 }, { w: 640, h: 480 }],
    [{ w: 480, h: 340 }, { w: 480, h: 340 }],
    [{ w: 640.4, h: 480.6 }, { w: 640, h: 481 }],
    [{ w: 479, h: 500 }, null],
    [{ w: 600, h: 339 }, null],
    [{ w: "640", h: 480 }, null],
    [{ w: Infinity, h: 480 }, null],
    [null, null],
    ["640x480", null],
  ])("%o reads as %o", (v, want) => expect(readStoredSize(v)).toEqual(want));
});

describe("attachment row texts", () => {
  it.each([
    ["rapor.pdf", "PDF"],
    ["tablo.XLSX", "XLSX"],
    ["resim.jpeg", "JPEG"],
    ["arsiv.tar.gz", "GZ"],
    ["uzun.markdown", "MARK"],
    ["README", ""],
    [".profile", ""],
    ["nokta.", ""],
  ])("the badge of %s is %j", (name, want) => expect(badgeText(name)).toBe(want));

  it.each([
    ["image/png", 1000, true],
    ["image/JPEG", 1000, true],
    ["application/pdf", 25 * 1048576 - 1, true],
    ["application/pdf", 25 * 1048576, false],
    ["image/bmp", 1000, false],
    ["text/html", 10, false],
  ])("%s of %d bytes can be previewed: %s", (type, size, want) => expect(canPreview(type, size)).toBe(want));

  it("the meter shows only with something attached", () => {
    expect(meterText(0, 25)).toBe("");
    expect(meterText(2 * 1048576, 25)).toMatch(/^2[,.]0 MB \/ 25 MB$/);
  });
});
