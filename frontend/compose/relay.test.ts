// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { relayId, relayStep, windowMayClose, type RelayEvent, type RelayState } from "./relay";

const S = (left: number, acked = false, cancelling = false): RelayState => ({ left, acked, cancelling });

describe("a relayed send, step by step", () => {
  it.each<[string, RelayState, RelayEvent, RelayState | null, object]>([
    ["a tick counts down and shows the seconds", S(3, true), { type: "tick" }, S(2, true), { toast: "countdown" }],
    ["the last tick says it is being sent", S(1, true), { type: "tick" }, S(0, true), { toast: "sending", stopCountdown: true }],
    ["no tick while cancelling", S(3, true, true), { type: "tick" }, S(3, true, true), {}],
    ["İptal et posts the cancel and guards it", S(3, true), { type: "cancel" }, S(3, true, true), { toast: "cancelling", postCancel: true, guard: "start", stopCountdown: true }],
    ["a second İptal et does nothing", S(3, true, true), { type: "cancel" }, S(3, true, true), {}],
    ["queued acknowledges and clears the guard", S(3), { type: "queued" }, S(3, true), { guard: "clear" }],
    ["queued while cancelling keeps the cancel's guard", S(3, false, true), { type: "queued" }, S(3, true, true), {}],
    ["no queued within the guard: unverified send", S(3), { type: "guard" }, null, { toast: "unverifiedSend", remove: true, unverified: true }],
    ["still cancelling at the guard: unverified cancel", S(2, true, true), { type: "guard" }, null, { toast: "unverifiedCancel", remove: true, unverified: true }],
    ["an acknowledged send outlives its guard", S(2, true), { type: "guard" }, S(2, true), {}],
    ["late ends the cancel, the send goes on", S(2, true, true), { type: "late" }, S(0, true), { toast: "late", guard: "clear" }],
    ["sent ends the record", S(0, true), { type: "sent" }, null, { toast: "sent", remove: true }],
    ["cancelled reopens the message", S(2, true, true), { type: "cancelled" }, null, { toast: "cancelled", reopen: true, remove: true }],
    ["failed reopens the message", S(0, true), { type: "failed", err: "x" }, null, { toast: "failed", reopen: true, remove: true }],
  ])("%s", (_n, s, e, next, fx) => {
    const r = relayStep(s, e);
    expect(r.s === null ? null : r.s).toEqual(next === null ? null : next);
    expect(r.fx).toMatchObject(fx);
    if (!("remove" in fx)) expect(r.fx.remove).toBeUndefined();
  });
});

describe("a compose window closing itself", () => {
  it.each<[string, number, RelayState[], boolean, boolean]>([
    ["nothing left", 0, [], false, true],
    ["a panel is still open", 1, [], false, false],
    ["the main window has the send and counts down", 0, [S(3, true)], false, true],
    ["the send is not acknowledged yet", 0, [S(3)], false, false],
    ["the countdown is over: wait for the outcome", 0, [S(0, true)], false, false],
    ["a send could not be verified", 0, [], true, false],
  ])("%s", (_n, panels, records, failed, out) => expect(windowMayClose(panels, records, failed)).toBe(out));
});

it("relay ids are usable send ids", () => {
  for (let i = 0; i < 20; i++) expect(relayId()).toMatch(/^[0-9]{13}-[a-z0-9]{8,10}$/);
});
