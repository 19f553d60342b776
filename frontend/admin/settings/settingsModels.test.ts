// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { scaledSize, firstSmallEnough, MAX_STORED_BYTES } from "./background";
import { canSave, locksOutAdmin, networkContains, parseExempt, parseNetwork, searchCountries, type LockRules } from "./domainLockModel";
import { sectionFor, visibleSections } from "./sections";
import { backupFile, backupLow, codeInput, deviceLabel, lastSeenParts, passwordReady, totpInput } from "./securityModel";
import { folderTitle, HELD_REASONS } from "./storageModel";

const MIN = 60000;

describe("sections", () => {
  const plain = { domainAdmin: false, domainSignature: false };
  const admin = { domainAdmin: true, domainSignature: false };
  it.each([
    ["security", plain, "security"],
    ["no-such-section", plain, "general"],
    ["domainlock", plain, "general"],
    ["domainlock", admin, "domainlock"],
    ["domainsig", admin, "general"],
  ])("%s (%o) opens %s", (id, facts, shown) => {
    expect(sectionFor(id, facts).id).toBe(shown);
  });
  it("shows the administrator's section only to the administrator", () => {
    expect(visibleSections(plain).map((s) => s.id)).not.toContain("domainlock");
    expect(visibleSections(admin).map((s) => s.id)).toContain("domainlock");
    expect(visibleSections({ domainAdmin: true, domainSignature: true }).map((s) => s.id)).toContain("domainsig");
  });
});

describe("security", () => {
  it.each([
    [4 * MIN, "şu an etkin", 0],
    [5 * MIN, "{n} dk önce", 5],
    [59 * MIN, "{n} dk önce", 59],
    [90 * MIN, "{n} saat önce", 2],
    [1439 * MIN, "{n} saat önce", 24],
    [36 * 60 * MIN, "{n} gün önce", 2],
  ])("seen %d ms ago reads %s", (ago, text, n) => {
    expect(lastSeenParts(1_000_000_000 - ago, 1_000_000_000)).toEqual([text, n]);
  });
  it("recommends new backup codes from 3 left", () => {
    expect([backupLow(3), backupLow(4)]).toEqual([true, false]);
  });
  it.each([
    [{ current: "x", next: "123456789", again: "" }, false],
    [{ current: "x", next: "1234567890", again: "" }, true],
    [{ current: "", next: "1234567890", again: "1234567890" }, false],
    [{ current: "x", next: "çğüşöıİ123", again: "" }, true],
  ])("password form %o ready: %s", (f, ready) => {
    expect(passwordReady(f)).toBe(ready);
  });
  it("keeps only what a code field may hold", () => {
    expect(totpInput(" 12a-3456789")).toBe("123456");
    expect(codeInput("1234-567 890xyz12345")).toBe("1234-5678901");
  });
  it("writes the backup-code file line by line", () => {
    const file = backupFile("a@b.test", "1.1.2027 10:00", ["1111-222222", "3333-444444"], (s, v) => s.replace("{email}", v?.email ?? ""));
    expect(file.split("\n")).toEqual([
      "Orvane yedek kodları — a@b.test",
      "1.1.2027 10:00",
      "",
      "Her kod BİR KEZ kullanılır. Telefonunuz yanınızda değilken doğrulama kodu yerine yazın.",
      "Bu dosyayı güvenli bir yerde saklayın.",
      "",
      "1111-222222",
      "3333-444444",
      "",
    ]);
  });
  it.each([
    ["Windows · Orvane Masaüstü", "windows", ["Windows", "Orvane Masaüstü"]],
    ["", "ios", ["iPhone"]],
    ["  ", "plan9", ["Cihaz"]],
  ])("names the device %j on %s", (name, platform, out) => {
    expect(deviceLabel(name, platform)).toEqual(out);
  });
});

describe("domain lock", () => {
  it.each([
    ["10.0.0.0/8", { error: "Aralık en geniş /{min} olabilir (ör. 185.8.32.0/24)" }],
    ["10.1.2.3/32", { value: "10.1.2.3" }],
    [" 185.8.32.0/24 ", { value: "185.8.32.0/24" }],
    ["185.8.32.256", { error: "IPv4 adresi yazın (ör. 185.8.32.2)" }],
    ["185.8.32", { error: "IPv4 adresi yazın (ör. 185.8.32.2)" }],
    ["10.1.0.0/123", { error: "IPv4 adresi yazın (ör. 185.8.32.2)" }],
  ])("network %j → %o", (text, out) => {
    expect(parseNetwork(text, 16)).toEqual(out);
  });
  it.each([
    ["10.1.0.0/16", "10.1.255.255", true],
    ["10.1.0.0/16", "10.2.0.0", false],
    ["185.8.32.2", "185.8.32.2", true],
    ["185.8.32.2", "185.8.32.3", false],
    ["0.0.0.0/0", "8.8.8.8", true],
  ])("%s contains %s: %s", (net, ip, inside) => {
    expect(networkContains(net, ip)).toBe(inside);
  });
  it.each([
    ["Kaan", { value: "kaan@orvane.test" }],
    ["Ekin@Orvane.Test", { value: "ekin@orvane.test" }],
    ["biri@baska.test", { error: "Yalnız @{domain} adresleri" }],
    ["a b", { error: "Yalnız @{domain} adresleri" }],
  ])("exempt %j → %o", (text, out) => {
    expect(parseExempt(text, "orvane.test")).toEqual(out);
  });

  const off: LockRules = { enabled: false, mode: "ip", countryMode: "allow", countries: [], ips: [], exempt: [] };
  const admin = "deniz@orvane.test";
  it("guards the administrator against locking out", () => {
    const on = { ...off, enabled: true, ips: ["10.9.0.0/16"] };
    expect(locksOutAdmin(on, admin, "192.168.1.5", null)).toBe(true);
    expect(locksOutAdmin({ ...on, exempt: [admin] }, admin, "192.168.1.5", null)).toBe(false);
    expect(locksOutAdmin({ ...on, ips: ["192.168.0.0/16"] }, admin, "192.168.1.5", null)).toBe(false);
    const country = { ...off, enabled: true, mode: "country" as const, countries: ["TR"] };
    expect(locksOutAdmin(country, admin, "1.2.3.4", "TR")).toBe(false);
    expect(locksOutAdmin(country, admin, "1.2.3.4", null)).toBe(true);
    expect(locksOutAdmin({ ...country, countryMode: "deny" }, admin, "1.2.3.4", "DE")).toBe(false);
    expect(locksOutAdmin({ ...country, countryMode: "deny" }, admin, "1.2.3.4", null)).toBe(true);
  });
  it("saves only a change that is complete and safe", () => {
    const on = { ...off, enabled: true };
    expect(canSave(off, off, false, true)).toBe(false);
    expect(canSave(on, off, false, true)).toBe(false); // no network
    expect(canSave({ ...on, ips: ["10.0.0.1"] }, off, true, true)).toBe(false); // self-lock
    expect(canSave({ ...on, ips: ["10.0.0.1"] }, off, false, true)).toBe(true);
    expect(canSave({ ...on, mode: "country", countries: ["TR"] }, off, false, false)).toBe(false); // no country data
  });
  it("finds countries by name or code, beginnings first, at most 8", () => {
    const names: Record<string, string> = { DE: "Almanya", AL: "Arnavutluk", DZ: "Cezayir", TR: "Türkiye", IS: "İzlanda", GB: "Birleşik Krallık" };
    const of = (c: string) => names[c] ?? c;
    expect(searchCountries("al", Object.keys(names), of)).toEqual(["DE", "AL", "GB"]); // "Krallık" holds it too, after the beginnings
    expect(searchCountries("izl", Object.keys(names), of)).toEqual(["IS"]);
    expect(searchCountries("turk", Object.keys(names), of)).toEqual(["TR"]);
    expect(searchCountries("tr", Object.keys(names), of)).toEqual(["TR"]);
    expect(searchCountries("a", Array.from({ length: 20 }, (_, i) => `A${String.fromCharCode(65 + i)}`), () => "Ada").length).toBe(8);
  });
});

describe("storage and background", () => {
  it.each([
    ["INBOX", "Gelen Kutusu"],
    ["INBOX.Faturalar", "Faturalar"],
    ["Arşiv", "Arşiv"],
  ])("folder %s is titled %s", (path, title) => {
    expect(folderTitle(path, "Gelen Kutusu")).toBe(title);
  });
  it("knows the hint of every held reason", () => {
    for (const [title, hint] of Object.values(HELD_REASONS)) expect(title && hint).toBeTruthy();
  });
  it.each([
    [4000, 3000, 1920, 1440],
    [1000, 3000, 640, 1920],
    [800, 600, 800, 600],
  ])("a %dx%d picture is drawn at %dx%d", (w, h, ow, oh) => {
    expect(scaledSize(w, h)).toEqual({ w: ow, h: oh });
  });
  it("stores the first encoding small enough", () => {
    const big = "x".repeat(Math.ceil(MAX_STORED_BYTES / 0.75) + 10);
    expect(firstSmallEnough([big, "small", "smaller"])).toBe("small");
    expect(firstSmallEnough([big])).toBeNull();
  });
});
