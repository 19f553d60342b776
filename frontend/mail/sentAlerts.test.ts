// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { alertCards, failedCard, followUpCard, normaliseAlerts, readAlertMemory, rememberAlerts } from "./sentAlerts";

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

describe("delivery alerts", () => {
  const rowDate = (ms: number) => `[${ms}]`;
  const failed = (over: Record<string, unknown> = {}) => ({
    id: "d1",
    toast: true,
    subject: "Teklif",
    time: 7,
    delayedOnly: false,
    unseen: true,
    recipients: [{ address: "yok@uzak.test", status: "bounced", category: "no_such_user" }],
    ...over,
  });

  it("counts unseen failures when the answer gives no count", () => {
    expect(normaliseAlerts({ failed: { items: [failed(), failed({ id: "d2", unseen: false })] } }).failed.count).toBe(1);
    expect(normaliseAlerts({ failed: { count: 4, items: [] } }).failed.count).toBe(4);
    expect(normaliseAlerts({ seen: { failedAt: "x", readAt: 3 } }).seen).toEqual({ failedAt: 0, readAt: 3 });
  });

  it.each([
    ["one recipient", failed(), "Postanız iletilemedi", '"Teklif" konulu postanız yok@uzak.test adresine ulaşmadı. Adres yok — bu e-posta adresi bulunamadı ya da kapatılmış.', "bad", "yok@uzak.test"],
    [
      "several, the deferred one left out",
      failed({
        subject: "",
        recipients: [
          { address: "a@x.test", status: "deferred", category: "temporary" },
          { address: "b@x.test", status: "bounced", category: "mailbox_full" },
          { address: "c@x.test", status: "rejected", category: null },
        ],
      }),
      "Postanız iletilemedi",
      '"(konu yok)" konulu postanız 2 alıcıya ulaşmadı. Alıcının posta kutusu dolu.',
      "bad",
      "b@x.test",
    ],
    [
      "delayed only",
      failed({ delayedOnly: true, recipients: [{ address: "a@x.test", status: "deferred", category: "temporary" }] }),
      "Postanız gecikiyor",
      '"Teklif" konulu postanız a@x.test adresine henüz ulaşmadı; sunucumuz yeniden deniyor.',
      "warning",
      "a@x.test",
    ],
  ])("a failed card: %s", (_n, item, title, text, tone, to) => {
    const a = normaliseAlerts({ failed: { items: [item] } }).failed.items[0];
    expect(failedCard("acc1", a)).toMatchObject({ key: "acc1|f|d1", title, text, tone, locate: { to, time: 7 } });
  });

  it("orders follow-ups, failures and reads, leaving out dismissed and switched-off ones", () => {
    const alerts = normaliseAlerts({
      followups: [{ id: "u1", kind: "noreply", subject: "S", rcpt: "a@x.test", rcptCount: 1, sentAt: 1, uid: 3 }],
      failed: { items: [failed(), failed({ id: "d2", delayedOnly: true }), failed({ id: "d3", toast: false })] },
      reads: [
        { msgid: "m1", rcpt: "a@x.test", subject: "Teklif", at: 9, uid: 4 },
        { msgid: "m1", rcpt: "b@x.test", subject: "", at: 10, uid: 4 },
      ],
    });
    const keys = (dismissed: string[], notify = { failed: true, delayed: false, read: true }) =>
      alertCards("acc1", alerts, { when: String, rowDate, dismissed: new Set(dismissed), notify }).map((c) => c.key);
    expect(keys([])).toEqual(["acc1|u|u1", "acc1|f|d1", "acc1|r|m1|a@x.test", "acc1|r|m1|b@x.test"]);
    expect(keys(["acc1|f|d1", "acc1|r|m1|a@x.test"], { failed: true, delayed: true, read: true })).toEqual(["acc1|u|u1", "acc1|f|d2", "acc1|r|m1|b@x.test"]);
    expect(keys([], { failed: false, delayed: false, read: false })).toEqual(["acc1|u|u1"]);
    const read = alertCards("acc1", alerts, { when: String, rowDate, dismissed: new Set(), notify: { failed: true, delayed: true, read: true } }).filter((c) => c.kind === "read");
    expect(read.map((c) => [c.title, c.text])).toEqual([
      ["a@x.test postanızı okudu", '"Teklif" · [9]'],
      ["b@x.test postanızı okudu", "[10]"],
    ]);
  });
});
