import { describe, expect, it } from "vitest";
import { addressLine, birthdayParts, birthdayText, birthdayValue, bodyOf, displayName, formOf, groupTicked, mailTargets, reportLines, validEmail, type Contact } from "./contactModel";

const contact = (p: Partial<Contact>): Contact => ({
  id: "c",
  name: "",
  firstName: "",
  lastName: "",
  displayName: "",
  nickname: "",
  organization: "",
  department: "",
  jobTitle: "",
  emails: [],
  phones: [],
  urls: [],
  addresses: [],
  birthday: "",
  notes: "",
  groups: [],
  source: "",
  ...p,
});

describe("contact texts", () => {
  it.each([
    [{ displayName: "Görünen", firstName: "A" }, "Görünen"],
    [{ firstName: "Ayşe", lastName: "Yılmaz" }, "Ayşe Yılmaz"],
    [{ nickname: "Ayşo", organization: "Kuzey" }, "Ayşo"],
    [{ organization: "Kuzey" }, "Kuzey"],
    [{ emails: [{ label: "", value: "a@x.example" }] }, "a@x.example"],
    [{ phones: [{ label: "", value: "0532" }] }, "0532"],
    [{}, "(adsız)"],
  ])("%j is shown as %s", (p, want) => expect(displayName(contact(p))).toBe(want));

  it("joins an address and shows birthdays with and without a year", () => {
    expect(addressLine({ label: "", street: "Atatürk Cd. 5", region: "Konak", postcode: "35000", city: "İzmir", country: "Türkiye" })).toBe("Atatürk Cd. 5, Konak 35000 İzmir, Türkiye");
    expect(addressLine({ label: "", street: "", region: "", postcode: "", city: "İzmir", country: "" })).toBe("İzmir");
    expect(birthdayText("1985-04-12", "tr")).toBe("12 Nisan 1985");
    expect(birthdayText("--04-12", "en")).toBe("12 April");
    // "Yılsız" keeps the month and day and drops the year.
    expect(birthdayValue("1985-04-12", true)).toBe("--04-12");
    expect(birthdayParts("--04-12")).toEqual({ date: "2000-04-12", noYear: true });
    expect(birthdayValue(birthdayParts("--04-12").date, false)).toBe("2000-04-12");
  });

  it.each([
    ["a@b.co", true],
    ["ayse.yilmaz@kuzey.example", true],
    ["a@b.c", false],
    ["a@b", false],
    ["a b@c.de", false],
    ["@c.de", false],
  ])("%s is a valid address: %s", (v, ok) => expect(validEmail(v)).toBe(ok));
});

describe("the editor", () => {
  it("starts a new contact with one e-mail and one phone row, in the group being viewed", () => {
    const f = formOf(null, "g1");
    expect(f.emails).toHaveLength(1);
    expect(f.phones).toHaveLength(1);
    expect(f.groups).toEqual(["g1"]);
    expect(formOf(null, "none").groups).toEqual([]);
  });

  it("drops empty rows and addresses, and names the first bad address", () => {
    const f = formOf(null, null);
    f.firstName = " Ayşe ";
    f.emails = [{ label: "", value: " " }, { label: "work", value: "a@x.example" }];
    f.addresses = [{ label: "home", street: " ", city: "", region: "", postcode: "", country: "" }];
    const out = bodyOf(f);
    expect("body" in out && out.body).toMatchObject({ firstName: "Ayşe", emails: [{ label: "work", value: "a@x.example" }], phones: [], addresses: [] });
    f.emails.push({ label: "", value: "yanlis@adres" });
    expect(bodyOf(f)).toEqual({ badEmail: "yanlis@adres" });
  });
});

describe("selections", () => {
  it("ticks a group only when every chosen contact is in it", () => {
    const a = contact({ id: "a", groups: ["g"] });
    const b = contact({ id: "b" });
    expect(groupTicked("g", [a, b])).toBe(false);
    expect(groupTicked("g", [a])).toBe(true);
  });

  it("writes to the first 100 contacts that have an address", () => {
    const many = Array.from({ length: 150 }, (_, i) => contact({ id: `c${i}`, firstName: `K${i}`, emails: i % 3 === 0 ? [] : [{ label: "", value: `k${i}@x.example` }] }));
    const to = mailTargets(many);
    expect(to).toHaveLength(100);
    expect(to[0].address).toBe("k1@x.example");
    expect(mailTargets([contact({})])).toEqual([]);
  });

  it("reports a dry run", () => {
    expect(reportLines({ found: 3, format: "csv", added: 1, duplicates: 2, invalid: 1, groupsCreated: 0, sample: ["A"], limitReached: false, truncated: true })).toEqual([
      "3 kişi bulundu (CSV)",
      "1 yeni · 2 zaten kayıtlı · 1 okunamadı",
      "Örnek: A",
      "Dosyada çok fazla kişi var; ilk 5000'i okunur.",
    ]);
  });
});
