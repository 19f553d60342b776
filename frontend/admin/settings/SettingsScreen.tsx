// The settings view: the navigation column on the left (heading, the active
// account, one link per section) and the chosen section on the right. The
// section is loaded on first use and rebuilt when the active account changes.

import { lazy, Suspense, useMemo, type ComponentType, type LazyExoticComponent } from "react";
import { useQuery } from "@tanstack/react-query";
import { get } from "../../core/api";
import { accountLabel, initialOf } from "../../core/accounts";
import { qk } from "../../core/query";
import { domainLockQuery } from "./domainLockQuery";
import { t, useLanguage } from "../../core/i18n";
import { useShell } from "../../core/shell";
import { Spinner } from "../../core/ui";
import { sectionFor, visibleSections, SECTIONS, type SectionFacts, type SectionProps } from "./sections";
import "./settings.css";
import "../admin.css";

const screens = new Map<string, LazyExoticComponent<ComponentType<SectionProps>>>();
function screenOf(id: string): LazyExoticComponent<ComponentType<SectionProps>> {
  let s = screens.get(id);
  if (!s) {
    const def = SECTIONS.find((x) => x.id === id)!;
    s = lazy(def.load);
    screens.set(id, s);
  }
  return s;
}

/** What decides which of the optional sections show: the domain-lock answer of the active account. */
export function useSectionFacts(accountId: string | null): SectionFacts {
  const q = useQuery({ ...domainLockQuery(accountId ?? ""), enabled: !!accountId });
  const admin = !!q.data?.isAdmin;
  const sig = useQuery({
    queryKey: [...qk.account(accountId ?? ""), "domain-signature"],
    queryFn: () => get<{ isAdmin?: boolean; available?: boolean }>(`/v1/accounts/${encodeURIComponent(accountId ?? "")}/domain-signature`),
    enabled: !!accountId && admin,
    staleTime: 60000,
    retry: false,
  });
  const signature = admin && sig.data?.available === true;
  return useMemo(() => ({ domainAdmin: admin, domainSignature: signature }), [admin, signature]);
}

export function SettingsScreen({ section }: { section: string }) {
  useLanguage();
  const shell = useShell();
  const acc = shell.acc;
  const facts = useSectionFacts(acc?.id ?? null);
  const current = sectionFor(section, facts);
  const Screen = screenOf(current.id);
  return (
    <section className="settings-view" data-screen={`settings-${current.id}`} aria-label={t("Ayarlar")}>
      <nav className="settings-nav" aria-label={t("Ayarlar")}>
        <h2>{t("Ayarlar")}</h2>
        {acc && (
          <div
            className="settings-account"
            title={t("Hesaba bağlı ayarlar bu hesap için geçerli. Değiştirmek için sol üstteki hesap adına tıklayın.")}
          >
            <span className="avatar" aria-hidden="true">
              {initialOf(acc.displayName ?? "", acc.email)}
            </span>
            <span className="settings-account-text">
              <strong>{accountLabel(acc)}</strong>
              <span>{acc.email}</span>
            </span>
          </div>
        )}
        <ul>
          {visibleSections(facts).map((s) => (
            <li key={s.id}>
              <button
                type="button"
                className={s.id === current.id ? "on" : ""}
                aria-current={s.id === current.id ? "page" : undefined}
                onClick={() => shell.setView({ kind: "settings", section: s.id })}
              >
                {t(s.label)}
              </button>
            </li>
          ))}
        </ul>
      </nav>
      <div className="settings-body" tabIndex={0} role="region" aria-label={t(current.label)}>
        <h2 className="settings-title">{t(current.label)}</h2>
        {acc ? (
          <Suspense fallback={<Spinner />}>
            <Screen key={acc.id} accountId={acc.id} />
          </Suspense>
        ) : null}
      </div>
    </section>
  );
}
