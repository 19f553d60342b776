// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { followUpCard, normaliseAlerts, readAlertMemory, rememberAlerts } from "./sentAlerts";

const when = (ms: number) => `<${ms}>`;

describe("follow-up alerts", () => {
  it("reads the service's answer defensively", () => {
    expect(normaliseAlerts(null).followups).toEqual([]);
    expect(normaliseAlerts({ followups: "x" }).followups).toEqual([]);
    expect(
      normaliseAlerts({ followups: [null, { kind: "x" }, { id: "u1", subject: 5, rcpt: "", rcptCount: 2.7, sentAt: "dün", uid: 0 }] }).followups,
    ).toEqual([{ id: "u1", kind: "", subject: "", rcpt: null, rcptCount: 2, sentAt: 0, uid: null }]);
  });

  it.each([
    [
      "one recipient",
      { kind: "noreply", subject: "Teklif", rcpt: "ekin@orvane.test", rcptCount: 1 },
      "Yanıt gelmedi",
      '<5> tarihinde ekin@orvane.test adresine gönderdiğiniz "Teklif" mailine henüz yanıt gelmedi.',
      "sent",
    ],
    [
      "several recipients, no subject",
      { kind: "noreply", subject: "", rcpt: "a@x.test", rcptCount: 3 },
      "Yanıt gelmedi",
      '<5> tarihinde a@x.test +2 adresine gönderdiğiniz "(konu yok)" mailine henüz yanıt gelmedi.',
      "sent",
    ],
    ["no recipient known", { kind: "noreply", subject: "S", rcpt: null, rcptCount: 0 }, "Yanıt gelmedi", '<5> tarihinde … adresine gönderdiğiniz "S" mailine henüz yanıt gelmedi.', "sent"],
    ["the reply is in Spam", { kind: "junk", subject: "Teklif", rcpt: "a@x.test", rcptCount: 1 }, "Yanıt Spam klasöründe", '"Teklif" mailinize gelen yanıt Spam klasörüne düşmüş.', "junk"],
  ])("a card: %s", (_n, a, title, text, folder) => {
    const c = followUpCard("acc1", { id: "u9", sentAt: 5, uid: 12, ...a }, when);
    expect(c).toMatchObject({ key: "acc1|u|u9", id: "u9", title, text, folder, uid: 12 });
  });
});

describe("the alert memory", () => {
  beforeEach(() => localStorage.clear());

  it("adds each key once, tells which were new, and keeps the last 300 of each list", () => {
    expect(rememberAlerts("notified", ["a", "b", "a"])).toEqual(["a", "b"]);
    expect(rememberAlerts("notified", ["b", "c"])).toEqual(["c"]);
    expect(readAlertMemory()).toEqual({ dismissed: [], notified: ["a", "b", "c"] });
    rememberAlerts("dismissed", Array.from({ length: 305 }, (_, i) => `k${i}`));
    const m = readAlertMemory();
    expect(m.dismissed).toHaveLength(300);
    expect(m.dismissed[0]).toBe("k5");
    expect(m.notified).toEqual(["a", "b", "c"]);
  });
});
