import { describe, expect, it } from "vitest";
import { normaliseReport, reportCard } from "./deliveryReport";

const when = (iso: string) => `<${iso}>`;
const rcpt = (action: string, extra: Record<string, unknown> = {}) => ({ address: `${action}@x.test`, action, ...extra });

describe("delivery report card", () => {
  it.each([
    ["every recipient failed", "failed", [rcpt("failed")], "E-postanız teslim edilemedi"],
    ["some failed", "failed", [rcpt("failed"), rcpt("delivered")], "E-postanız bazı alıcılara teslim edilemedi"],
    ["delayed", "delayed", [rcpt("delayed")], "E-postanız henüz teslim edilemedi"],
    ["all delivered", "delivered", [rcpt("delivered")], "E-postanız teslim edildi"],
    ["relayed", "other", [rcpt("relayed")], "E-postanız iletildi"],
  ])("titles: %s", (_n, outcome, recipients, title) => {
    expect(reportCard(normaliseReport({ outcome, recipients })!, "tr", when).title).toBe(title);
  });

  it("explains a failed recipient with its reason and the server's reply", () => {
    const card = reportCard(normaliseReport({ outcome: "failed", recipients: [rcpt("failed", { reason: "no_user", diagnostic: "550 5.1.1 unknown" })], original: { subject: "Teklif", date: "2026-12-01T09:00:00Z" } })!, "tr", when);
    expect(card.recipients[0]).toEqual({
      address: "failed@x.test",
      state: "Teslim edilemedi",
      lines: ["Böyle bir e-posta adresi yok. Bu alıcıya gönderilmedi.", "Adresi yazım hatasına karşı kontrol edin ya da alıcıya başka bir yoldan ulaşın."],
      diagnostic: "550 5.1.1 unknown",
    });
    expect(card.original).toBe('"Teklif" · <2026-12-01T09:00:00Z>');
  });

  it("uses the English table in English, an unknown reason as other", () => {
    const card = reportCard(normaliseReport({ outcome: "failed", recipients: [rcpt("failed", { reason: "???" })] })!, "en", when);
    expect(card.title).toBe("Your message could not be delivered");
    expect(card.recipients[0].lines).toEqual([
      "The recipient's server did not accept the message. It was not sent to this recipient.",
      "The server reply below shows the reason; contact our support team if needed.",
    ]);
  });

  it("tells until when a delay is retried, and notes what a relay means", () => {
    const d = reportCard(normaliseReport({ outcome: "delayed", recipients: [rcpt("delayed", { reason: "network", retryUntil: "2026-12-04T09:00:00Z" })] })!, "tr", when);
    expect(d.recipients[0].lines[0]).toBe("Alıcının sunucusuna bağlanılamadı. <2026-12-04T09:00:00Z> tarihine kadar yeniden denenecek. Yeniden göndermenize gerek yok.");
    const r = reportCard(normaliseReport({ outcome: "x", recipients: [rcpt("relayed", { remoteMta: "mx.x.test" })] })!, "tr", when);
    expect(r.recipients[0].lines).toEqual(["Alıcının posta sunucusu (mx.x.test) e-postayı kabul etti."]);
    expect(r.relayNote).toMatch(/^Bu, karşı sunucunun/);
  });

  it("reads nothing from a malformed report", () => {
    expect(normaliseReport(null)).toBeNull();
    expect(normaliseReport({ recipients: [null, { action: "failed" }] })!.recipients).toEqual([]);
  });
});
