// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { badgeFontSize, badgeLabel, drawBadge, unreadArgs, type BadgeContext } from "./badge";

describe("the badge label and its size", () => {
  it.each([
    [1, "1", 0.68 * 32],
    [9, "9", 0.68 * 32],
    [10, "10", 0.56 * 32],
    [99, "99", 0.56 * 32],
    [100, "99+", 0.42 * 32],
    [150, "99+", 0.42 * 32],
  ])("%i unread → %s at %f px", (n, label, size) => {
    expect(badgeLabel(n)).toBe(label);
    expect(badgeFontSize(label)).toBeCloseTo(size, 10);
  });
});

describe("the arguments of set_unread", () => {
  const image = Array.from({ length: 4096 }, (_, i) => i % 256);
  it.each([
    ["0 unread with the badge on: no badge, no overlay", 0, true, { count: 0, badge: false, overlay: null }, []],
    ["unread with the badge off: the count stays, no overlay", 7, false, { count: 7, badge: false, overlay: null }, []],
    ["unread with the badge on: the drawn image", 150, true, { count: 150, badge: true, overlay: image }, [150]],
    ["a broken total counts as 0", Number.NaN, true, { count: 0, badge: false, overlay: null }, []],
    ["a negative total counts as 0", -3, true, { count: 0, badge: false, overlay: null }, []],
  ])("%s", (_n, total, on, args, drawn) => {
    const draw = vi.fn(() => image);
    expect(unreadArgs(total, on, draw)).toEqual(args);
    expect(draw.mock.calls.map((c) => (c as unknown[])[0])).toEqual(drawn);
  });

  it("a page that cannot draw sends the badge without an image (the host then shows none)", () => {
    expect(unreadArgs(3, true, () => null)).toEqual({ count: 3, badge: true, overlay: null });
  });
});

function recorder(pixels = 4096) {
  const calls: Array<[string, ...unknown[]]> = [];
  const ctx = {
    fillStyle: "",
    font: "",
    textAlign: "start",
    textBaseline: "alphabetic",
    clearRect: (...a: unknown[]) => calls.push(["clearRect", ...a]),
    beginPath: () => calls.push(["beginPath"]),
    arc: (...a: unknown[]) => calls.push(["arc", ...a]),
    fill: () => calls.push(["fill", ctx.fillStyle]),
    fillText: (...a: unknown[]) => calls.push(["fillText", ...a, ctx.fillStyle, ctx.font, ctx.textAlign, ctx.textBaseline]),
    getImageData: () => ({ data: new Uint8ClampedArray(pixels) }),
  };
  return { ctx: ctx as unknown as BadgeContext, calls };
}

describe("drawing the badge", () => {
  it("a red disc over the whole square, then the white bold label a little below the centre", () => {
    const { ctx, calls } = recorder();
    const out = drawBadge(150, ctx);
    expect(out).toHaveLength(4096);
    expect(calls).toEqual([
      ["clearRect", 0, 0, 32, 32],
      ["beginPath"],
      ["arc", 16, 16, 16, 0, Math.PI * 2],
      ["fill", "#d93025"],
      ["fillText", "99+", 16, 16 + 1.28, "#ffffff", `bold ${0.42 * 32}px "Segoe UI", sans-serif`, "center", "middle"],
    ]);
  });

  it.each([
    ["no context", null],
    ["an image of the wrong size", recorder(1024).ctx],
  ])("gives no image with %s", (_n, ctx) => expect(drawBadge(5, ctx)).toBeNull());
});
