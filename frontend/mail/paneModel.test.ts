// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { emlFileName, fromOutside, printDocument, recipientSummary, unsubscribeTarget } from "./paneModel";

describe("reading pane helpers", () => {
  it.each([
    ['Fatura: "Mart" <2026>?', "Fatura_ _Mart_ _2026_.eml"],
    ["a/b\\\\c|d*e", "a_b_c_d_e.eml"],
    ["", "posta.eml"],
    ["x".repeat(100), "x".repeat(80) + ".eml"],
  ])("the file name of %j is %j", (subject, out) => expect(emlFileName(subject)).toBe(out));

  it.each([
    ["<mailto:u@list.test?subject=stop>, <https://list.test/u?id=1>", { kind: "https", url: "https://list.test/u?id=1" }],
    ["<http://list.test/u>, <mailto:u%40x@list.test?subject=%C3%A7%C4%B1k>", { kind: "mailto", to: "u@x@list.test", subject: "çık" }],
    ["mailto:u@list.test", { kind: "mailto", to: "u@list.test", subject: "unsubscribe" }],
    ["<http://list.test/u>", null],
    ["", null],
  ])("unsubscribes from %j", (value, out) => expect(unsubscribeTarget(value)).toEqual(out));

  it("summarises recipients with the account as 'ben' and a count of the rest", () => {
    const to = [{ address: "me@o.test" }, { name: "Ayşe", address: "a@o.test" }, { address: "b@o.test" }, { address: "c@o.test" }, { address: "d@o.test" }];
    expect(recipientSummary(to, "ME@o.test")).toBe("ben, Ayşe, b@o.test +2 kişi");
  });

  it.each([
    ["x@dis.test", "me@orvane.test", true],
    ["x@ORVANE.test", "me@orvane.test", false],
    ["", "me@orvane.test", false],
  ])("sender %j outside for %j: %s", (s, a, out) => expect(fromOutside(s, a)).toBe(out));

  it("escapes every text of the printed document", () => {
    const doc = printDocument(
      { subject: "<img src=x onerror=1>", from: { name: "<b>A</b>", address: "a@x" }, attachments: [{ filename: "<x>.pdf" }] },
      { remote: false, dateText: "1 Mar", body: "<p>gövde</p>" },
    );
    expect(doc).not.toContain("<img src=x");
    expect(doc).toContain("&lt;img src=x onerror=1&gt;");
    expect(doc).toContain("&lt;x&gt;.pdf");
    expect(doc).toContain("<p>gövde</p>");
    expect(doc).toContain("img-src data: blob:;");
  });
});
