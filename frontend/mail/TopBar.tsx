// The main window's top bar: mark, search box, network indicators, the compact
// weather and currency item, clock and the side-bar toggle.

import { useEffect, useState, useSyncExternalStore, type RefObject } from "react";
import { ipRestriction } from "../core/api";
import { t } from "../core/i18n";
import { Logo } from "../core/Logo";
import { INBOX_VIEW, useShell } from "../core/shell";
import { useSettings } from "../core/settings";
import { ErrorBoundary } from "../core/ui";
import { Clock } from "./Clock";
import { TopBarWidgets } from "./sidebar/TopBarWidgets";
import { searchNow } from "./useListSearch";

function useIpRestricted(accountId: string | undefined): boolean {
  return useSyncExternalStore(ipRestriction.subscribe, () => (accountId ? ipRestriction.has(accountId) : false));
}

function useOnline(): boolean {
  const [online, setOnline] = useState(() => navigator.onLine !== false);
  useEffect(() => {
    const on = () => setOnline(true);
    const off = () => setOnline(false);
    addEventListener("online", on);
    addEventListener("offline", off);
    return () => {
      removeEventListener("online", on);
      removeEventListener("offline", off);
    };
  }, []);
  return online;
}

interface Props {
  searchRef: RefObject<HTMLInputElement | null>;
  sidebar: { available: boolean; open: boolean; toggle: () => void };
}

export function TopBar({ searchRef, sidebar }: Props) {
  const shell = useShell();
  const s = useSettings();
  const blocked = useIpRestricted(shell.acc?.id);
  const online = useOnline();
  const isMail = shell.view.kind === "mail";

  return (
    <header className="topbar">
      <div className="brand">
        <Logo />
        <span className="wordmark">Orvane</span>
      </div>
      <div className="search">
        <input
          ref={searchRef}
          type="search"
          value={shell.search}
          placeholder={t("Postalarda ara: gönderen, konu, içerik…")}
          aria-label={t("Postalarda ara: gönderen, konu, içerik…")}
          onChange={(e) => {
            if (shell.view.kind !== "mail") shell.setView(INBOX_VIEW);
            shell.setSearch(e.target.value);
          }}
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              e.stopPropagation();
              shell.setSearch("");
            } else if (e.key === "Enter") {
              e.preventDefault();
              searchNow();
            }
          }}
        />
        {shell.search === "" ? (
          <span className="keycaps" aria-hidden="true">
            <kbd>Ctrl</kbd>
            <kbd>K</kbd>
          </span>
        ) : (
          <button type="button" className="search-clear" aria-label={t("Aramayı temizle")} title={t("Aramayı temizle")} onClick={() => shell.setSearch("")}>
            ×
          </button>
        )}
      </div>
      <div className="topbar-right">
        {blocked && (
          <span className="pill pill-warn" title={t("Bu hesap yalnız şirket ağından kullanılabilir. Şirket ağına bağlanınca kendiliğinden açılır.")}>
            {t("Bu ağdan erişim kapalı")}
          </span>
        )}
        {!online && <span className="pill pill-off">{t("Çevrimdışı")}</span>}
        {sidebar.available && isMail && !sidebar.open && s.topbarWidgets && shell.acc && (
          <ErrorBoundary name="widgets" quiet>
            <TopBarWidgets accountId={shell.acc.id} />
          </ErrorBoundary>
        )}
        {s.topbarClock && (
          <ErrorBoundary name="clock" quiet>
            <Clock />
          </ErrorBoundary>
        )}
        {sidebar.available && isMail && (
          <button
            type="button"
            className="icon-button"
            aria-pressed={sidebar.open}
            title={sidebar.open ? t("Kenar çubuğunu kapat") : t("Kenar çubuğunu aç (hava, döviz, haberler…)")}
            aria-label={sidebar.open ? t("Kenar çubuğunu kapat") : t("Kenar çubuğunu aç (hava, döviz, haberler…)")}
            onClick={sidebar.toggle}
          >
            ▥
          </button>
        )}
      </div>
    </header>
  );
}
