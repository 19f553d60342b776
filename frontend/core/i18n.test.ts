import { afterEach, describe, expect, it } from "vitest";
import { buildDictionary } from "./dict";
import { deviceLanguage, fill, installDictionary, setLanguage, t } from "./i18n";

afterEach(async () => {
  installDictionary(null);
  await setLanguage("tr");
});

describe("translation", () => {
  it.each([
    ["Turkish uses the text itself", "tr", "Sonra", undefined, "Sonra"],
    ["English looks it up", "en", "Sonra", undefined, "Later"],
    ["placeholders are filled in both", "en", "Orvane'in yeni sürümü hazır: {v}", { v: "1.2.0" }, "A new version of Orvane is ready: 1.2.0"],
    ["a missing entry falls back to Turkish, filled", "en", "Bilinmeyen metin {n} adet", { n: 3 }, "Bilinmeyen metin 3 adet"],
    ["a placeholder without a value stays", "en", "Hata ({status})", {}, "Error ({status})"],
    ["a function entry picks by ctx", "en", "Açık", { ctx: "tema" }, "Light"],
    ["…and the other sense without it", "en", "Açık", undefined, "On"],
    ["a moved placeholder", "en", "İndiriliyor %{p}", { p: 42 }, "Downloading 42%"],
  ] as const)("%s", async (_n, lang, text, vars, out) => {
    installDictionary(buildDictionary());
    await setLanguage(lang);
    expect(t(text, vars as never)).toBe(out);
  });

  it("fills letters, digits and _ names only, values 0 included", () => {
    expect(fill("{a_1} {b-c} {n}", { a_1: "x", n: 0 })).toBe("x {b-c} 0");
  });

  it.each([
    [["tr-TR", "en"], "tr"],
    [["TR"], "tr"],
    [["en-GB", "tr"], "en"],
    [["de"], "en"],
    [[], "tr"],
  ])("device language of %j is %s", (langs, out) => expect(deviceLanguage(langs)).toBe(out));
});

// Every literal text given to t() must have an English entry; a missing one
// shows Turkish in the English interface.
describe("the English dictionary", () => {
  const sources = import.meta.glob(
    ["/core/**/*.{ts,tsx}", "/mail/**/*.{ts,tsx}", "/compose/**/*.{ts,tsx}", "/organizer/**/*.{ts,tsx}", "/admin/**/*.{ts,tsx}", "!**/*.test.*"],
    { query: "?raw", import: "default", eager: true },
  ) as Record<string, string>;

  it("covers every text of the code", () => {
    expect(Object.keys(sources).length).toBeGreaterThan(10);
    const dict = buildDictionary();
    const missing = new Set<string>();
    for (const [file, text] of Object.entries(sources)) {
      for (const m of text.matchAll(/\bt\(\s*"((?:[^"\\]|\\.)*)"/g)) {
        const s = JSON.parse(`"${m[1]}"`) as string;
        if (!(s in dict)) missing.add(`${s}  (${file})`);
      }
    }
    expect([...missing]).toEqual([]);
  });
});
