import { describe, expect, it } from "vitest";
import { parseMailto } from "./mailto";
import { messageQ, parseRole } from "./role";

describe("parseMailto", () => {
  it.each([
    ["not a mailto URL", "http://x.test/?to=a@b.test", null],
    ["any letter case of the scheme", "MAILTO:Ali@Orvane.Test", { to: ["ali@orvane.test"] }],
    ["to, cc and bcc, names in any case", "mailto:a@x.test?CC=b@x.test&Bcc=c@x.test", { to: ["a@x.test"], cc: ["b@x.test"], bcc: ["c@x.test"] }],
    ["to in the query adds to the path's list", "mailto:a@x.test?to=b@x.test,%20c@x.test", { to: ["a@x.test", "b@x.test", "c@x.test"] }],
    ["names with angle brackets and ; separators", "mailto:?to=Ay%C5%9Fe%20%3Cayse@x.test%3E;veli@x.test", { to: ["ayse@x.test", "veli@x.test"] }],
    ["a cc repeating a to address in other case is dropped", "mailto:Ali@x.test?cc=ALI@x.test", { to: ["ali@x.test"], cc: [] }],
    ["bcc drops addresses of to and cc", "mailto:a@x.test?cc=b@x.test&bcc=A@x.test,b@X.test,c@x.test", { bcc: ["c@x.test"] }],
    ["duplicates within one list", "mailto:a@x.test,A@X.TEST;a@x.test", { to: ["a@x.test"] }],
    ["invalid addresses are left out", "mailto:a@x,b@@x.test,c d@x.test,(e)@x.test,ok@x.test", { to: ["ok@x.test"] }],
    ["an encoded CR LF in the subject becomes one space", "mailto:a@x.test?subject=Bir%0D%0A%0D%0Aiki", { subject: "Bir iki" }],
    ["a + in the subject stays a plus sign", "mailto:a@x.test?subject=1+1%3D2%20tamam", { subject: "1+1=2 tamam" }],
    ["body line ends become LF", "mailto:a@x.test?body=a%0D%0Ab%0Dc%0Ad", { body: "a\nb\nc\nd" }],
    ["a broken escape keeps the raw text", "mailto:a@x.test?subject=%E0%A4%A", { subject: "%E0%A4%A" }],
    ["a value may contain =", "mailto:a@x.test?subject=a=b", { subject: "a=b" }],
    ["unknown pairs are ignored", "mailto:a@x.test?in-reply-to=x&foo", { to: ["a@x.test"], subject: "" }],
  ])("%s", (_n, url, want) => {
    const got = parseMailto(url);
    if (want === null) expect(got).toBeNull();
    else expect(got).toMatchObject(want);
  });

  it("cuts lists to 50, subjects to 998 and bodies to 20000 characters", () => {
    const many = Array.from({ length: 51 }, (_, i) => `k${i}@x.test`).join(",");
    const m = parseMailto(`mailto:${many}?subject=${"s".repeat(1200)}&body=${"b".repeat(25000)}`)!;
    expect(m.to).toHaveLength(50);
    expect(m.to[49]).toBe("k49@x.test");
    expect(m.subject).toHaveLength(998);
    expect(m.body).toHaveLength(20000);
  });
});

describe("parseRole", () => {
  const msg = (q: string) => `?msg=${encodeURIComponent(q)}`;
  it.each([
    ["no query", "", { kind: "main" }],
    ["a message window", msg(messageQ({ account: "acc-12345", folder: "Proje|A/B ç", uid: 42 })), { kind: "msg", msg: { account: "acc-12345", folder: "Proje|A/B ç", uid: 42 } }],
    ["uid 0", msg("acc-12345|INBOX|0"), { kind: "main" }],
    ["uid 1.5", msg("acc-12345|INBOX|1.5"), { kind: "main" }],
    ["uid with a sign", msg("acc-12345|INBOX|+4"), { kind: "main" }],
    ["two fields", msg("acc-12345|4"), { kind: "main" }],
    ["four fields", msg("a|b|c|4"), { kind: "main" }],
    ["an empty folder", msg("acc-12345||4"), { kind: "main" }],
    ["a broken field escape", msg("acc%ZZ|INBOX|4"), { kind: "main" }],
    ["a compose token", "?compose=abcDEF0123456789", { kind: "compose", token: "abcDEF0123456789" }],
    ["a 64-character token", `?compose=${"a".repeat(64)}`, { kind: "compose", token: "a".repeat(64) }],
    ["a 15-character token", "?compose=abcDEF012345678", { kind: "main" }],
    ["a 65-character token", `?compose=${"a".repeat(65)}`, { kind: "main" }],
    ["a token with another character", "?compose=abcDEF01234567_9", { kind: "main" }],
    ["msg wins over compose, even when invalid", `${msg("x|y|0")}&compose=abcDEF0123456789`, { kind: "main" }],
  ])("%s", (_n, search, role) => expect(parseRole(search)).toEqual(role));
});
