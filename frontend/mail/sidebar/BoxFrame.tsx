// One box of the side bar: a header whose button folds the box (remembered in
// `sidebarCollapsed`), the box's own extra buttons and its hide button; the body in an error
// boundary of its own. `BoxState` is every box's loading, failure and "not set up" text.

import type { ReactNode } from "react";
import { errorText } from "../../core/api";
import { t } from "../../core/i18n";
import { updateSettings, useSettings } from "../../core/settings";
import { ErrorBoundary } from "../../core/ui";
import { notConfigured } from "../../core/widgets";

interface FrameProps {
  boxKey: string;
  icon: string;
  /** Shown in the header (already translated). */
  title: string;
  /** The box's name in the hide button and the error boundary, when it differs from the title. */
  name?: string;
  extras?: ReactNode;
  onHide: () => void;
  children: ReactNode;
}

export function BoxFrame({ boxKey, icon, title, name = title, extras, onHide, children }: FrameProps) {
  const { sidebarCollapsed } = useSettings();
  const collapsed = sidebarCollapsed.includes(boxKey);
  const bodyId = `side-box-${boxKey}`;
  const toggle = () =>
    updateSettings({ sidebarCollapsed: collapsed ? sidebarCollapsed.filter((k) => k !== boxKey) : [...sidebarCollapsed, boxKey] });
  return (
    <section className={`side-box${collapsed ? " collapsed" : ""}`} data-box={boxKey} aria-label={name}>
      <div className="side-box-head">
        <h3>
          <button type="button" className="side-box-toggle" aria-expanded={!collapsed} aria-controls={bodyId} onClick={toggle}>
            <span className="side-box-icon" aria-hidden="true">
              {icon}
            </span>
            <span>{title}</span>
          </button>
        </h3>
        {!collapsed && extras}
        <button type="button" className="icon-button side-box-hide" title={t("Bu kutuyu gizle")} aria-label={t("{title} kutusunu gizle", { title: name })} onClick={onHide}>
          ×
        </button>
      </div>
      {!collapsed && (
        <div className="side-box-body" id={bodyId}>
          <ErrorBoundary name={name}>{children}</ErrorBoundary>
        </div>
      )}
    </section>
  );
}

/**
 * The state of a box's request when it has nothing to show yet: "Yükleniyor…" while loading,
 * the service's text when it failed, said quietly when the service has no source for it.
 * Null once there is data.
 */
export function BoxState({ q }: { q: { isPending: boolean; isError: boolean; error: unknown } }) {
  if (q.isError) {
    const unset = notConfigured(q.error);
    return (
      <p className={unset ? "side-box-note muted" : "side-box-error"} role={unset ? "status" : "alert"} data-state={unset ? "unconfigured" : "error"}>
        {errorText(q.error)}
      </p>
    );
  }
  if (q.isPending)
    return (
      <p className="side-box-note muted" role="status" data-state="loading">
        {t("Yükleniyor…")}
      </p>
    );
  return null;
}

/** A box's own empty text. */
export function BoxEmpty({ text }: { text: string }) {
  return (
    <p className="side-box-note muted" data-state="empty">
      {text}
    </p>
  );
}
