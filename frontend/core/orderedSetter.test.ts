import { describe, expect, it } from "vitest";
import { orderedSetter } from "./orderedSetter";

/** A host whose answers come when the test says. */
function slowHost<T>() {
  const calls: { value: T; answer: (ok: boolean) => void }[] = [];
  const send = (value: T) =>
    new Promise<void>((resolve, reject) => calls.push({ value, answer: (ok) => (ok ? resolve() : reject(new Error("x"))) }));
  return { calls, send, values: () => calls.map((c) => c.value) };
}
const tick = () => new Promise((r) => setTimeout(r, 0));

describe("ordered setter", () => {
  it("a repeated value waits for the call still on its way instead of answering at once", async () => {
    const h = slowHost<boolean>();
    const f = orderedSetter(h.send);
    void f.set(true);
    await tick();
    h.calls[0].answer(true);
    void f.set(false);
    let settled = false;
    const again = f.set(false).then(() => (settled = true));
    await tick();
    expect(h.values()).toEqual([true, false]);
    expect(settled).toBe(false);
    h.calls[1].answer(true);
    await again;
    expect(settled).toBe(true);
  });

  it("calls go out in order, each after the one before has been answered, so the last value stays", async () => {
    const h = slowHost<number>();
    const f = orderedSetter(h.send);
    for (const n of [3, 2, 1]) void f.set(n);
    await tick();
    expect(h.values()).toEqual([3]);
    h.calls[0].answer(true);
    await tick();
    expect(h.values()).toEqual([3, 2]);
    h.calls[1].answer(true);
    await tick();
    expect(h.values()).toEqual([3, 2, 1]);
  });

  it("a failed call or forget() makes the next request of the same value go out again", async () => {
    const h = slowHost<boolean>();
    const f = orderedSetter(h.send);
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

  it("values are compared by their key", async () => {
    const h = slowHost<{ count: number; overlay: number[] }>();
    const f = orderedSetter(h.send, (v) => v.count);
    void f.set({ count: 2, overlay: [1] });
    void f.set({ count: 2, overlay: [1] });
    await tick();
    expect(h.calls).toHaveLength(1);
  });
});
