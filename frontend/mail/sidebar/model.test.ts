import { describe, expect, it } from "vitest";
import { contact } from "../../core/contact";
import { compactRateText, newsAge, newsHref, rateBadge, rateName, rateText, signInDevice, temperatureText, topValue, weatherIcon, windText } from "./model";
import { STORE_QR } from "./storeQr";

describe("weather", () => {
  it("draws the condition's icon, by night too", () => {
    const cases: Array<[number, boolean, string]> = [
      [211, false, "⛈"],
      [301, false, "🌦"],
      [502, true, "🌧"],
      [601, false, "❄"],
      [741, false, "🌫"],
      [800, false, "☀"],
      [800, true, "🌙"],
      [802, false, "⛅"],
      [801, true, "☁"],
      [804, false, "☁"],
    ];
    for (const [code, night, icon] of cases) expect(weatherIcon(code, night), `${code} ${night}`).toBe(icon);
  });

  it("rounds the figures and converts metric wind to km/h", () => {
    expect(temperatureText(21.6)).toBe("22°");
    expect(temperatureText(-0.4)).toBe("0°");
    expect(temperatureText(null)).toBe("–");
    expect(windText({ wind: 5, units: "metric" })).toBe("18 km/sa");
    expect(windText({ wind: 11.4, units: "imperial" })).toBe("11 mil/sa");
    expect(windText({ wind: null, units: "metric" })).toBe("–");
  });
});

describe("rates", () => {
  it("writes four decimals below 1 and two otherwise, in the language's numbers", () => {
    expect(rateText(0.0345, "tr")).toBe("0,0345");
    expect(rateText(1234.5, "tr")).toBe("1.234,50");
    expect(rateText(1234.5, "en")).toBe("1,234.50");
    expect(rateText(null, "tr")).toBe("–");
  });

  it("rounds 1000 or more in the top bar and takes the rate, else the selling, else the buying price", () => {
    expect(compactRateText(1234.5, "tr")).toBe("1.235");
    expect(compactRateText(2950, "en")).toBe("2,950");
    expect(compactRateText(34.5, "tr")).toBe("34,50");
    const r = { code: "USD", name: "USD", unit: null, rate: null, buy: 34.4, sell: null };
    expect(topValue(r)).toBe(34.4);
    expect(topValue({ ...r, sell: 34.6 })).toBe(34.6);
    expect(topValue({ ...r, rate: 34.5, sell: 34.6 })).toBe(34.5);
  });

  it("badges known currencies and names gold and silver", () => {
    expect(rateBadge("EUR")).toEqual({ symbol: "€", color: "#1d4ed8" });
    expect(rateBadge("XYZ")).toEqual({ symbol: "X", color: "#64748b" });
    expect([rateName("XAU"), rateName("XAG"), rateName("USD")]).toEqual(["Altın", "Gümüş", "USD"]);
  });
});

describe("news", () => {
  it("opens web addresses only, with https when the link names no scheme", () => {
    expect(newsHref("www.haber.example/a?b=1")).toBe("https://www.haber.example/a?b=1");
    expect(newsHref("http://haber.example/x")).toBe("http://haber.example/x");
    expect(newsHref("javascript:alert(1)")).toBeNull();
    expect(newsHref("mailto:a@b.example")).toBeNull();
    expect(newsHref("not a link")).toBeNull();
    expect(newsHref(null)).toBeNull();
  });

  it("says how old an item is", () => {
    const now = Date.UTC(2026, 11, 30, 12, 0);
    expect(newsAge(now - 30_000, now, "tr")).toBe("şimdi");
    expect(newsAge(now - 5 * 60_000, now, "tr")).toBe("5 dk");
    expect(newsAge(now - 3 * 3_600_000, now, "tr")).toBe("3 sa");
    expect(newsAge(Date.UTC(2026, 11, 25, 12), now, "tr")).toBe("25 Ara");
    expect(newsAge(null, now, "tr")).toBe("");
  });
});

describe("sign-ins and the mobile app", () => {
  it("names the device by its name, else by its platform", () => {
    expect(signInDevice({ name: "Windows · Orvane Masaüstü", platform: "windows" })).toBe("Windows · Orvane Masaüstü");
    expect(signInDevice({ name: "", platform: "ios" })).toBe("iPhone / iPad");
    expect(signInDevice({ name: "", platform: "preview" })).toBe("Mobil önizleme");
    expect(signInDevice({ name: "", platform: "tv" })).toBe("Cihaz");
  });

  it("draws the QR codes of the store pages the buttons open", () => {
    expect(STORE_QR.googlePlay.url).toBe(contact.googlePlay);
    expect(STORE_QR.appStore.url).toBe(contact.appStore);
  });
});
