// A message or compose window of its own. The message view and the compose
// editor fill it; this frame provides their shell context.

import { useMemo, useState } from "react";
import { useLanguage, t } from "../core/i18n";
import type { MessageRef } from "../core/role";
import { activeAccount, ShellContext, windowShell, type Account, type Shell } from "../core/shell";
import { useSettings } from "../core/settings";
import { BusyArea, ErrorBoundary, useFirstScreenMark } from "../core/ui";
import { sendToMain } from "../core/windows";

interface Props {
  accounts: Account[];
  msg: MessageRef | null;
  composeToken: string | null;
}

export function MessageWindowScreen({ accounts, msg, composeToken }: Props) {
  useLanguage();
  useFirstScreenMark();
  const s = useSettings();
  const [sel, setSel] = useState<MessageRef | null>(msg);
  const [search, setSearch] = useState("");
  const acc = accounts.find((a) => a.id === msg?.account) ?? activeAccount(accounts, s.activeAccount);

  const shell: Shell = useMemo(
    () =>
      windowShell(accounts, acc, {
        sel,
        setSel,
        openCompose: (init = {}) => void sendToMain({ type: "compose", init: { ...init, account: init.account ?? acc?.id } }),
        search,
        setSearch,
      }),
    [accounts, acc, sel, search],
  );

  const name = composeToken ? t("Yazma penceresi") : t("Okuma ekranı");
  return (
    <ShellContext.Provider value={shell}>
      <div className="window-screen" data-screen={composeToken ? "compose-window" : "message-window"}>
        <ErrorBoundary name={name}>
          <BusyArea />
        </ErrorBoundary>
      </div>
    </ShellContext.Provider>
  );
}
