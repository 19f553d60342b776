// The main window's compose panels: takes requests from the compose opener,
// raises a duplicate instead of opening it twice, docks minimised panels and
// hands finished messages to the send queue.

import { useCallback, useEffect, useRef, useState } from "react";
import { composeOpener } from "../core/openers";
import { useShell } from "../core/shell";
import { ComposePanel } from "./ComposePanel";
import { toRequest, type ComposeRequest } from "./request";
import { queueSend } from "./sendQueue";
import "./compose.css";

interface Open {
  id: string;
  req: ComposeRequest;
  min: boolean;
  z: number;
}

let seq = 0;

export function ComposeHost() {
  const shell = useShell();
  const [panels, setPanels] = useState<Open[]>([]);
  const zTop = useRef(0);
  const accRef = useRef(shell.acc?.id ?? null);
  accRef.current = shell.acc?.id ?? null;

  const open = useCallback((req: ComposeRequest) => {
    setPanels((list) => {
      const src = req.source;
      const dup = src && !req.restore ? list.find((p) => p.req.mode === req.mode && p.req.accId === req.accId && p.req.source?.uid === src.uid && p.req.source?.folder === src.folder) : undefined;
      const z = ++zTop.current;
      if (dup) return list.map((p) => (p === dup ? { ...p, min: false, z } : p));
      const rest = req.restore ? list : list.map((p) => ({ ...p, min: true }));
      return [...rest, { id: `c${++seq}`, req, min: false, z }];
    });
  }, []);

  useEffect(
    () =>
      composeOpener.register((init) => {
        const req = toRequest(init, accRef.current);
        if (req) open(req);
      }),
    [open],
  );

  const send = useCallback((accId: string, body: Record<string, unknown>, reopen: ComposeRequest) => queueSend(accId, body, reopen, open), [open]);

  let normal = 0;
  let docked = 0;
  return (
    <div className="compose-layer">
      {panels.map((p) => {
        const account = shell.accounts.find((a) => a.id === p.req.accId);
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
              setMinimised: (m) => setPanels((l) => l.map((x) => (x.id === p.id ? { ...x, min: m, z: ++zTop.current } : x))),
              offset,
              z: p.z,
              raise: () => setPanels((l) => (l.find((x) => x.id === p.id)?.z === zTop.current ? l : l.map((x) => (x.id === p.id ? { ...x, z: ++zTop.current } : x)))),
              close: () => setPanels((l) => l.filter((x) => x.id !== p.id)),
              reopen: open,
              send,
            }}
          />
        );
      })}
    </div>
  );
}
