// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { placeBlock } from "./GridEditor";
import { splitAddresses } from "./IdentityEditor";

describe("placing a block in the grid", () => {
  const g = { cells: { "31": ["logo" as const], "32": ["name" as const, "details" as const] }, style: {} };
  it.each([
    ["moves a block to the end of another cell", placeBlock(g, "logo", "32"), { "31": [], "32": ["name", "details", "logo"] }],
    ["before a chip it is dropped on", placeBlock(g, "logo", "32", "details"), { "31": [], "32": ["name", "logo", "details"] }],
    ["a new block into an empty cell", placeBlock(g, "social", "61"), { "31": ["logo"], "32": ["name", "details"], "61": ["social"] }],
    ["out of the grid", placeBlock(g, "details", null), { "31": ["logo"], "32": ["name"] }],
  ])("%s", (_n, got, cells) => expect(got.cells).toEqual(cells));
});

describe("address fields", () => {
  it.each([
    ["a@x.example, b@x.example", ["a@x.example", "b@x.example"]],
    [" a@x.example;b@x.example\n c@x.example ", ["a@x.example", "b@x.example", "c@x.example"]],
    [" , ; ", []],
  ])("%j", (text, want) => expect(splitAddresses(text)).toEqual(want));
});
