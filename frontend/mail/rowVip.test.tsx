// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot, type Root as ReactRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";

vi.mock("../core/bridge", () => ({
  invoke: async () => ({ status: 200, body: { vip: [] } }),
  listen: async () => () => {},
  emit: async () => {},
  emitTo: async () => {},
}));

import { qk, queryClient } from "../core/query";
import { mailExtensions, type RowContext } from "./extensions";
import type { Row } from "./listModel";
import "./organiseUi";

const row = (account: string, from: string, uid: number): Row =>
  ({ key: `${account}|INBOX|${uid}`, account, folder: "INBOX", item: { uid, from: { address: from }, seen: true } }) as unknown as Row;

/** The rows' tags as a list draws them: the row data worked out once, then each row's parts. */
function Tags({ rows, accounts }: { rows: Row[]; accounts: string[] }) {
  const data = mailExtensions.useRowData(accounts);
  const ctx: RowContext = { activeAccount: accounts[0], leave: () => {}, data };
  return (
    <>
      {rows.map((r) => (
        <div key={r.key} data-key={r.key}>
          {mailExtensions.rowPartsOf("tags", r, ctx)}
        </div>
      ))}
    </>
  );
}

let root: ReactRoot;
let el: HTMLDivElement;
const tagged = () => [...el.querySelectorAll("[data-key]")].filter((d) => d.querySelector(".vip-tag")).map((d) => d.getAttribute("data-key"));
const setVip = (account: string, vip: string[]) =>
  act(async () => {
    queryClient.setQueryData(qk.vip(account), { vip });
    await new Promise((r) => setTimeout(r, 0));
  });

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  queryClient.clear();
  el = document.createElement("div");
  document.body.append(el);
  root = createRoot(el);
});
afterEach(async () => {
  await act(async () => root.unmount());
  el.remove();
});

describe("the VIP tag of list rows", () => {
  it("follows each account's VIP list as it changes", async () => {
    await setVip("a", ["@ornek.test"]);
    await setVip("b", ["ali@firma.test"]);
    const rows = [row("a", "Ayse@Ornek.test", 1), row("a", "ali@firma.test", 2), row("b", "ali@firma.test", 3), row("b", "x@ornek.test", 4)];
    await act(async () =>
      root.render(
        <QueryClientProvider client={queryClient}>
          <Tags rows={rows} accounts={["a", "b"]} />
        </QueryClientProvider>,
      ),
    );
    expect(tagged()).toEqual(["a|INBOX|1", "b|INBOX|3"]);

    await setVip("a", ["ali@firma.test"]);
    expect(tagged()).toEqual(["a|INBOX|2", "b|INBOX|3"]);
    await setVip("b", []);
    expect(tagged()).toEqual(["a|INBOX|2"]);
  });
});
