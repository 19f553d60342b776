import { useEffect, useState } from "react";
import { appVersion, invoke, listen, emit, windowLabel } from "./bridge";

// The first page: proves the road between page and host. It is replaced by the
// real boot screen; the bridge module stays.
export function App() {
  const [version, setVersion] = useState<string>("");
  const [bridge, setBridge] = useState<"wait" | "ok" | "fail">("wait");
  const [echo, setEcho] = useState<string>("");

  useEffect(() => {
    let stop: (() => void) | undefined;
    (async () => {
      try {
        if (windowLabel() === "main") setVersion(await appVersion());
        stop = await listen<{ from?: string }>("msgwin-reply", (e) => setEcho(JSON.stringify(e.payload)));
        const busy = await invoke<boolean>("has_busy_windows");
        setBridge(typeof busy === "boolean" ? "ok" : "fail");
        await emit("msgwin-reply", { from: windowLabel(), hello: true });
      } catch {
        setBridge("fail");
      }
    })();
    return () => stop?.();
  }, []);

  return (
    <main className="first-page">
      <h1>Orvane</h1>
      <p className="subtitle">Orvane masaüstü e-posta uygulaması</p>
      <dl>
        <dt>Sürüm</dt>
        <dd data-testid="version">{version || "—"}</dd>
        <dt>Köprü</dt>
        <dd data-testid="bridge" data-state={bridge}>
          {bridge === "ok" ? "Bağlı" : bridge === "fail" ? "Bağlanamadı" : "Bekleniyor"}
        </dd>
        <dt>Olay</dt>
        <dd data-testid="event">{echo || "—"}</dd>
      </dl>
    </main>
  );
}
