import { describe, expect, it } from "vitest";
import { busyFlag } from "./busyFlag";

/** A host whose answers come when the test says. */
function slowHost() {
  const calls: { busy: boolean; answer: (ok: boolean) => void }[] = [];
  const send = (busy: boolean) =>
    new Promise<void>((resolve, reject) => calls.push({ busy, answer: (ok) => (ok ? resolve() : reject(new Error("x"))) }));
  return { calls, send };
}
const tick = () => new Promise((r) => setTimeout(r, 0));

describe("busy flag", () => {
  it("a repeated value waits for the call still on its way instead of answering at once", async () => {
    const h = slowHost();
    const f = busyFlag(h.send);
    void f.set(true);
    await tick();
    h.calls[0].answer(true);
    const first = f.set(false);
    let settled = false;
    const again = f.set(false).then(() => (settled = true));
    await tick();
    expect(h.calls.map((c) => c.busy)).toEqual([true, false]);
    expect(settled).toBe(false);
    h.calls[1].answer(true);
    await first;
    await again;
    expect(settled).toBe(true);
  });

  it("calls go out in order, each after the one before has been answered", async () => {
    const h = slowHost();
    const f = busyFlag(h.send);
    void f.set(true);
    void f.set(false);
    void f.set(true);
    await tick();
    expect(h.calls.map((c) => c.busy)).toEqual([true]);
    h.calls[0].answer(true);
    await tick();
    expect(h.calls.map((c) => c.busy)).toEqual([true, false]);
    h.calls[1].answer(true);
    await tick();
    expect(h.calls.map((c) => c.busy)).toEqual([true, false, true]);
  });

  it("a failed call or forget() makes the next request of the same value go out again", async () => {
    const h = slowHost();
    const f = busyFlag(h.send);
    const p = f.set(false);
    await tick();
    h.calls[0].answer(false);
    await p;
    void f.set(false);
    await tick();
    expect(h.calls).toHaveLength(2);
    h.calls[1].answer(true);
    await tick();
    void f.set(false);
    await tick();
    expect(h.calls).toHaveLength(2);
    f.forget();
    void f.set(false);
    await tick();
    expect(h.calls).toHaveLength(3);
  });
});
