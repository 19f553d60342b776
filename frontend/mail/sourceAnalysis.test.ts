import { describe, expect, it } from "vitest";
import { analyseSource, authWord, decodeWords, delayParts, parseHopTime } from "./sourceAnalysis";

const src = (headers: string) => headers.trim().replace(/\n/g, "\r\n") + "\r\n\r\nGövde\r\n";

describe("source analysis", () => {
  it("reads authentication results, with permerror as a failure", () => {
    const a = analyseSource(
      src(`Authentication-Results: mx.orvane.test;
 spf=pass smtp.mailfrom=ornek.test;
 dkim=permerror header.d=ornek.test;
 dmarc=fail header.from=ornek.test
From: a@ornek.test`),
    );
    expect([a.spf?.result, a.spf?.detail, a.dkim?.result, a.dkim?.detail, a.dmarc?.detail]).toEqual(["pass", "ornek.test", "permerror", "ornek.test", "ornek.test"]);
    expect(authWord(a.dkim!.result)).toBe("Geçmedi");
  });

  it("falls back to Received-SPF and the spam rules", () => {
    const a = analyseSource(
      src(`Received-SPF: softfail (domain of transitioning) envelope-from="x@ornek.test"
X-Spam-Report: * 2.5 DKIM_INVALID Signature invalid
 * 1.2 DMARC_QUAR DMARC quarantine policy
 * -0.1 SPF_PASS SPF passed`),
    );
    expect([a.spf?.result, a.spf?.detail, a.spf?.source]).toEqual(["softfail", "x@ornek.test", "received-spf"]);
    expect([a.dkim?.result, a.dmarc?.result, a.dmarc?.detail]).toEqual(["fail", "fail", "p=quarantine"]);
    expect(a.spamScore).toBe(3.6);
    expect(a.rules.map((r) => r.name)).toEqual(["DKIM_INVALID", "DMARC_QUAR", "SPF_PASS"]);
  });

  it("takes the score from X-Spam-Status when there are no rules", () => {
    expect(analyseSource(src("X-Spam-Status: No, score=-0.7 required=5.0")).spamScore).toBe(-0.7);
  });

  it("orders the delivery path oldest first with delays and flags", () => {
    const a = analyseSource(
      src(`Received: from localhost (localhost [127.0.0.1]) by mx.orvane.test with LMTP id 1; Tue, 1 Dec 2026 09:06:40 +0000
Received: from mail.ornek.test (mail.ornek.test [192.0.2.1]) by mx.orvane.test (Postfix) with ESMTPS id 2 for <d@orvane.test>; Tue, 1 Dec 2026 09:00:00 +0000
Received: from pc (pc.lan [10.0.0.2]) by mail.ornek.test with ESMTPSA; Tue, 1 Dec 2026 12:00:00 +0300`),
    );
    expect(a.hops.map((h) => [h.from.split(" ")[0], h.by.split(" ")[0], h.with.split(" ")[0], h.internal, h.encrypted, h.delay])).toEqual([
      ["pc", "mail.ornek.test", "ESMTPSA", false, true, null],
      ["mail.ornek.test", "mx.orvane.test", "ESMTPS", false, true, 0],
      ["localhost", "mx.orvane.test", "LMTP", true, false, 400],
    ]);
    expect(a.totalDelay).toBe(400);
    expect(delayParts(400)).toEqual({ n: 7, unit: "dk" });
  });

  it("leaves a hop with an unreadable date without a time", () => {
    const a = analyseSource(src("Received: from a by b; someday\nReceived: from c by d; Tue, 1 Dec 2026 09:00:00 +0000"));
    expect(a.hops.map((h) => [h.time === null, h.delay])).toEqual([[false, null], [true, null]]);
  });

  it.each([
    ["1 Dec 26 09:00 EST", Date.UTC(2026, 11, 1, 14, 0)],
    ["01 Dec 1999 23:59:59 -0130", Date.UTC(1999, 11, 2, 1, 29, 59)],
    ["no date", null],
  ])("reads the hop time %j", (text, ms) => expect(parseHopTime(text)).toBe(ms));

  it("decodes encoded words in the summary", () => {
    expect(decodeWords("=?UTF-8?B?w4dpw6dlaw==?= =?ISO-8859-9?Q?_=FEeker?=")).toBe("Çiçek şeker");
    const a = analyseSource(src("From: =?utf-8?Q?Ay=C5=9Fe?= <a@ornek.test>\nMessage-ID: <x@y>\nX-Mailer: Posta 1.0"));
    expect(a.summary).toEqual([
      ["Kimden", "Ayşe <a@ornek.test>"],
      ["İleti kimliği (Message-ID)", "x@y"],
      ["Gönderen program", "Posta 1.0"],
    ]);
  });
});
