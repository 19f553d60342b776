// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { findIbans, groupIban, isValidIban, visibleText } from "./iban";

describe("IBAN detection", () => {
  it.each([
    ["grouped by four", "Hesap: TR33 0006 1005 1978 6457 8413 26 (Ziraat)", ["TR330006100519786457841326"]],
    ["written together", "IBAN TR330006100519786457841326.", ["TR330006100519786457841326"]],
    ["a wrong check digit", "TR34 0006 1005 1978 6457 8413 26", []],
    ["too short for its country", "DE89 3704 0044 0532 0130", []],
    ["followed by another letter or digit", "GB82WEST123456987654321", []],
    ["preceded by a letter", "XGB82WEST12345698765432", []],
    ["with hyphens, German and Norwegian", "DE89-3704-0044-0532-0130-00 ve NO9386011117947", ["DE89370400440532013000", "NO9386011117947"]],
    ["an unknown country", "ZZ12 3456 7890 1234", []],
    ["lower-case letters after the start", "GB82 west 1234 5698 7654 32", ["GB82WEST12345698765432"]],
    ["the same twice", "TR330006100519786457841326 / TR33 0006 1005 1978 6457 8413 26", ["TR330006100519786457841326"]],
  ])("%s", (_n, text, out) => expect(findIbans(text)).toEqual(out));

  it("keeps at most five", () => {
    const five = ["DE89370400440532013000", "GB82WEST12345698765432", "NO9386011117947", "TR330006100519786457841326", "MT84MALT011000012345MTLCAST001S", "BE68539007547034"];
    expect(findIbans(five.join("\n"))).toEqual(five.slice(0, 5));
  });

  it.each([
    ["MT84MALT011000012345MTLCAST001S", true],
    ["BE68539007547034", true],
    ["BE68539007547035", false],
  ])("checks %s", (s, ok) => expect(isValidIban(s)).toBe(ok));

  it("groups by four", () => expect(groupIban("NO9386011117947")).toBe("NO93 8601 1117 947"));

  it("reads only the visible text", () => {
    const t = visibleText(
      '<p>IBAN:</p><div style="display:none">TR330006100519786457841326</div><span style="font-size:0">DE89370400440532013000</span><p>GB82 WEST 1234 5698 7654 32</p><script>x="NO9386011117947"</script>',
    );
    expect(findIbans(t)).toEqual(["GB82WEST12345698765432"]);
  });
});
