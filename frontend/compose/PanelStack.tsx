// Floating compose panels over a screen (the main window's, a message
// window's): their stacking, minimised panels docked in a row at the bottom,
// open ones offset a little from each other.

import type { Dispatch, SetStateAction } from "react";
import type { Account } from "../core/shell";
import { ComposePanel, type PanelRole } from "./ComposePanel";
import { topZ, type StackedPanel } from "./panels";

type OwnRole = Pick<PanelRole, "close" | "reopen" | "send" | "popOut" | "moving" | "startMaximised">;

export function PanelStack<P extends StackedPanel>({
  panels,
  accounts,
  setPanels,
  role,
}: {
  panels: P[];
  accounts: Account[];
  setPanels: Dispatch<SetStateAction<P[]>>;
  role: (p: P) => OwnRole;
}) {
  let normal = 0;
  let docked = 0;
  return (
    <>
      {panels.map((p) => {
        const account = accounts.find((a) => a.id === p.req.accId);
        if (!account) return null;
        const offset = p.min ? 16 + 292 * docked++ : 18 + 28 * normal++;
        return (
          <ComposePanel
            key={p.id}
            req={p.req}
            account={account}
            role={{
              id: p.id,
              minimised: p.min,
              setMinimised: (m) => setPanels((l) => l.map((x) => (x.id === p.id ? { ...x, min: m, z: topZ(l) } : x))),
              offset,
              z: p.z,
              raise: () => setPanels((l) => (l.find((x) => x.id === p.id)?.z === topZ(l) - 1 ? l : l.map((x) => (x.id === p.id ? { ...x, z: topZ(l) } : x)))),
              ...role(p),
            }}
          />
        );
      })}
    </>
  );
}
