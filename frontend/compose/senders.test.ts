// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { accountLabel, currentIdentity, identityLabel } from "./senders";

describe("sender labels and the identity in use", () => {
  it.each([
    [{ email: "deniz@orvane.test", displayName: "Deniz Yılmaz" }, "Deniz Yılmaz <deniz@orvane.test>"],
    [{ email: "deniz@orvane.test", displayName: "  " }, "deniz@orvane.test"],
    [{ email: "deniz@orvane.test" }, "deniz@orvane.test"],
  ])("account %j reads %j", (a, want) => expect(accountLabel(a)).toBe(want));

  it.each([
    [{ id: "1", name: "Deniz", organization: "Atlas" }, "Deniz <d@o.test> · Atlas"],
    [{ id: "1", name: "Deniz" }, "Deniz <d@o.test>"],
    [{ id: "1", organization: "Atlas" }, "d@o.test · Atlas"],
  ])("identity %j reads %j", (i, want) => expect(identityLabel(i, "d@o.test")).toBe(want));

  it("uses the chosen identity, else the default, else the first", () => {
    const list = [{ id: "a" }, { id: "b", isDefault: true }, { id: "c" }];
    expect(currentIdentity(list, "c")?.id).toBe("c");
    expect(currentIdentity(list, "gone")?.id).toBe("b");
    expect(currentIdentity([{ id: "a" }, { id: "c" }], null)?.id).toBe("a");
    expect(currentIdentity([], null)).toBeNull();
  });
});
