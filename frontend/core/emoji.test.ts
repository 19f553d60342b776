// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { colourEmoji, EMOJI_CSS, withEmoji } from "./emoji";

const E = (s: string) => `<orvane-emoji>${s}</orvane-emoji>`;

describe("emoji in mail are wrapped for the colour font", () => {
  it.each([
    ["markup without emoji comes back untouched", `<p style="font-family:Arial">a 1#*©® ✓ ★ ❤ ☺</p>`, `<p style="font-family:Arial">a 1#*©® ✓ ★ ❤ ☺</p>`],
    ["a face among words", `<div style="font-family:Arial">İyi 😀 yıllar</div>`, `<div style="font-family:Arial">İyi ${E("😀")} yıllar</div>`],
    ["a run of emoji is one element", "<p>🎉😀</p>", `<p>${E("🎉😀")}</p>`],
    [
      "sequences stay whole: skin tone, family, flag, keycap, a heart asked for as a picture",
      "<p>👍🏽 👨‍👩‍👧 🇹🇷 1️⃣ ❤️</p>",
      `<p>${E("👍🏽")} ${E("👨‍👩‍👧")} ${E("🇹🇷")} ${E("1️⃣")} ${E("❤️")}</p>`,
    ],
    ["text-style symbols next to an emoji stay text", "<p>❤ 😀 ☺</p>", `<p>❤ ${E("😀")} ☺</p>`],
    ["inside a link and nested markup", `<a href="https://x.test"><b>😀</b></a>`, `<a href="https://x.test"><b>${E("😀")}</b></a>`],
    ["attributes are not text", `<img alt="😀" title="😀">`, `<img alt="😀" title="😀">`],
    [
      "raw text and foreign content are left alone",
      "<style>p::after{content:'😀'}</style><textarea>😀</textarea><svg><text>😀</text></svg><p>😀</p>",
      `<style>p::after{content:'😀'}</style><textarea>😀</textarea><svg><text>😀</text></svg><p>${E("😀")}</p>`,
    ],
    ["a text body's preformatted block", "<pre>a\n😀 b &lt;c&gt;</pre>", `<pre>a\n${E("😀")} b &lt;c&gt;</pre>`],
  ])("%s", (_name, html, out) => expect(colourEmoji(html)).toBe(out));

  it("the style sheet defines the family for emoji only and draws wrapped emoji with it", () => {
    expect(EMOJI_CSS).toMatch(/@font-face\s*{[^}]*font-family: "Orvane Emoji";[^}]*local\("Noto Color Emoji"\)[^}]*unicode-range:[^}]*U\+1F000-1FAFF/);
    // Digits, "#", "*" and the Latin symbols are emoji too, but never drawn as pictures by default.
    expect(EMOJI_CSS).not.toMatch(/U\+(2[3AB]|3[0-9]|A9|AE)\b/);
    expect(EMOJI_CSS).toContain('orvane-emoji { font-family: "Orvane Emoji" !important; }');
    expect(withEmoji("Arial,Helvetica,sans-serif")).toBe('"Orvane Emoji", Arial,Helvetica,sans-serif');
  });
});
