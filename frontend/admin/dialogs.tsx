// The administration dialogs opened from the mail screens (the quick rule and
// the folder tools): one open at a time, shown by the host that the main and
// message windows render.

import { lazy, Suspense, useSyncExternalStore } from "react";
import { ErrorBoundary } from "../core/ui";
import { t } from "../core/i18n";
import type { Filter } from "./rules/ruleModel";

export interface Sender {
  name: string;
  address: string;
}

export type AdminDialog =
  | { kind: "quickRule"; accId: string; folder: string; uid: number; from: Sender | null; subject: string }
  | { kind: "ruleEditor"; accId: string; filter: Filter | null; original: Filter | null }
  | { kind: "cleanup" | "info" | "move"; accId: string; folder: string }
  | { kind: "sweep"; accId: string; folder: string; uid: number; from: Sender; subject: string };

let current: AdminDialog | null = null;
const subs = new Set<() => void>();

export function openAdminDialog(d: AdminDialog | null): void {
  current = d;
  subs.forEach((f) => f());
}

const QuickRule = lazy(() => import("./rules/QuickRule"));
const RuleEditor = lazy(() => import("./rules/RuleEditor"));
const FolderTools = lazy(() => import("./folderTools/FolderTools"));

export function AdminDialogHost() {
  const d = useSyncExternalStore(
    (f) => {
      subs.add(f);
      return () => subs.delete(f);
    },
    () => current,
  );
  if (!d) return null;
  const close = () => openAdminDialog(null);
  return (
    <ErrorBoundary name={t("Ayarlar")}>
      <Suspense fallback={null}>
        {d.kind === "quickRule" ? (
          <QuickRule d={d} onClose={close} />
        ) : d.kind === "ruleEditor" ? (
          <RuleEditor accId={d.accId} filter={d.filter} original={d.original} onClose={close} />
        ) : (
          <FolderTools d={d} onClose={close} />
        )}
      </Suspense>
    </ErrorBoundary>
  );
}
