import { describe, expect, it } from "vitest";
import { withPanel, type StackedPanel } from "./panels";
import type { ComposeRequest } from "./request";

const reply = (uid: number, accId = "a") => ({ mode: "reply", accId, source: { folder: "inbox", uid } }) as unknown as ComposeRequest;
const fresh = { mode: "new", accId: "a" } as unknown as ComposeRequest;
const panel = (id: string, req: ComposeRequest, z: number, min = false): StackedPanel => ({ id, req, z, min });
const make = (id: string, req: ComposeRequest) => (z: number) => panel(id, req, z);

describe("opening a panel", () => {
  const list = [panel("p1", reply(1), 1), panel("p2", fresh, 2, true)];

  it("a new request goes on top and minimises the others", () => {
    expect(withPanel(list, reply(2), make("p3", reply(2)))).toEqual([
      { ...list[0], min: true },
      { ...list[1], min: true },
      panel("p3", reply(2), 3),
    ]);
  });

  it("the same reply again brings its panel forward un-minimised and adds nothing", () => {
    const min = [panel("p1", reply(1), 1, true), panel("p2", fresh, 2)];
    expect(withPanel(min, reply(1), make("p3", reply(1)))).toEqual([panel("p1", reply(1), 3), min[1]]);
  });

  it("a reply to the same message from another account, or a new message, is not the same request", () => {
    expect(withPanel(list, reply(1, "b"), make("p3", reply(1, "b")))).toHaveLength(3);
    expect(withPanel([panel("p1", fresh, 1)], fresh, make("p2", fresh))).toHaveLength(2);
  });

  it("a restore is added as it is, leaving the others as they were", () => {
    expect(withPanel(list, reply(1), make("p3", reply(1)), true)).toEqual([...list, panel("p3", reply(1), 3)]);
  });
});
