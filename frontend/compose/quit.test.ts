// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { mayQuit, QUIT_LIMIT_MS, quitText } from "./quit";

describe("when the program may end", () => {
  const base = { sendsPending: false, savesDone: true, busyWindows: false, elapsedMs: 1000 };
  it.each<[string, Partial<typeof base>, boolean]>([
    ["all done", {}, true],
    ["a send still waits or is on its way", { sendsPending: true }, false],
    ["drafts are still being saved", { savesDone: false }, false],
    ["another window is still busy", { busyWindows: true }, false],
    ["everything pending, but two minutes have passed", { sendsPending: true, savesDone: false, busyWindows: true, elapsedMs: QUIT_LIMIT_MS }, true],
    ["just under two minutes", { busyWindows: true, elapsedMs: QUIT_LIMIT_MS - 1 }, false],
  ])("%s", (_n, over, out) => expect(mayQuit({ ...base, ...over })).toBe(out));

  it("tells whether mail or drafts hold the quit", () => {
    expect(quitText(true)).toBe("Bekleyen posta gönderiliyor, ardından uygulama kapanacak…");
    expect(quitText(false)).toBe("Yazdıklarınız taslak olarak kaydediliyor, ardından uygulama kapanacak…");
  });
});
