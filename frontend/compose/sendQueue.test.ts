// @vitest-environment jsdom
import { expect, it } from "vitest";
import { readKept, STORED_PREFIX } from "./sendQueue";

it("kept sends come back in their order; broken and foreign ones are removed", () => {
  const store = window.sessionStorage;
  store.clear();
  const put = (key: string, v: unknown) => store.setItem(STORED_PREFIX + key, typeof v === "string" ? v : JSON.stringify(v));
  const ok = (sendId: string, fireAt: number, accId = "a") => ({ sendId, accId, body: { subject: sendId }, reopen: { mode: "new", accId }, fireAt, from: null });
  put("second-send", ok("second-send", 2000));
  put("first-send", ok("first-send", 1000));
  put("other-acct", ok("other-acct", 500, "b"));
  put("bad id!", ok("bad id!", 1));
  put("renamed1", ok("not-the-key", 1));
  put("broken12", "{");
  put("no-body1", { ...ok("no-body1", 1), body: null });
  store.setItem("unrelated", "1");
  expect(readKept(store, new Set(["a"])).map((s) => s.sendId)).toEqual(["first-send", "second-send"]);
  expect(Object.keys(store).sort()).toEqual([STORED_PREFIX + "first-send", STORED_PREFIX + "second-send", "unrelated"]);
});
