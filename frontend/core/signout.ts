// Signing out: of one account (with the summary of its pending work and the
// choice to cancel that work first), and of the whole device.

import { createElement } from "react";
import { accountPath, errorText, get, request } from "./api";
import { invoke } from "./bridge";
import { t } from "./i18n";
import { pendingOf, pendingSummary, type PendingCounts } from "./accounts";
import { qk, queryClient } from "./query";
import { cancelScheduledItem, scheduledItems, type ScheduledItem } from "./scheduled";
import { clearCaches, signOutCleanup } from "./session";
import type { Account } from "./shell";
import { confirmDialog, toast } from "./ui";

/** The pending scheduled work of this device for one account; a failed request counts as none. */
export async function readPending(accountId: string): Promise<PendingCounts> {
  let answer: unknown = [];
  try {
    answer = await get("/v1/devices/me/pending");
  } catch {
    answer = [];
  }
  return pendingOf(answer, accountId);
}

/** Cancels every scheduled item of the account; answers how many could not be cancelled. */
export async function cancelScheduled(accountId: string): Promise<number> {
  let items: ScheduledItem[] = [];
  try {
    items = scheduledItems(await get(`${accountPath(accountId)}/scheduled`));
  } catch {
    items = [];
  }
  let failed = 0;
  for (const it of items) {
    try {
      await cancelScheduledItem(accountId, it);
    } catch {
      failed++;
    }
  }
  if (items.length) void queryClient.invalidateQueries({ queryKey: qk.scheduled(accountId) });
  return failed;
}

export interface SignOutContext {
  /** All signed-in accounts. */
  accounts: Account[];
  /** Makes another account the active one. */
  setAccount: (id: string) => void;
  /** Shows the sign-in screen (the boot's signed-out state). */
  signedOut: () => void;
}

/**
 * Ends this device's session after its last account is gone: the service is
 * told, the host forgets the token, every cache and local trace of the
 * accounts goes. The known addresses stay for the sign-in screen.
 */
export async function endDeviceSession(ctx: SignOutContext, opts: { forgetAllTrust: boolean }): Promise<void> {
  await request("DELETE", "/v1/devices/me").catch(() => {});
  await invoke("forget_session").catch(() => {});
  if (opts.forgetAllTrust) await invoke("trust_forget", { email: null }).catch(() => {});
  clearCaches();
  signOutCleanup(false);
  ctx.signedOut();
}

/**
 * Removes one account from this device and forgets the computer for its
 * address. Throws when the service refused; nothing else has changed then.
 */
export async function removeAccount(acc: Account, ctx: SignOutContext): Promise<void> {
  await request("DELETE", accountPath(acc.id));
  await invoke("trust_forget", { email: acc.email.toLowerCase() }).catch(() => {});
  const rest = ctx.accounts.filter((a) => a.id !== acc.id);
  if (rest.length === 0) {
    await endDeviceSession(ctx, { forgetAllTrust: false });
    return;
  }
  queryClient.setQueryData<Account[]>(qk.accounts(), (old) => (Array.isArray(old) ? old.filter((a) => a.id !== acc.id) : old));
  ctx.setAccount(rest[0].id);
  queryClient.removeQueries({ queryKey: qk.account(acc.id) });
  void queryClient.invalidateQueries({ queryKey: qk.accounts() });
}

/** The account menu's sign-out: the summary of pending work, the question, then the removal. */
export async function signOutOfAccount(acc: Account, ctx: SignOutContext): Promise<void> {
  const summary = pendingSummary(await readPending(acc.id));
  const text = createElement(
    "div",
    null,
    createElement(
      "p",
      null,
      t("{email} bu bilgisayardaki Orvane'den kaldırılır. Postalarınız sunucuda kalır; tekrar giriş yaparak ekleyebilirsiniz.", {
        email: acc.email,
      }),
    ),
    summary
      ? createElement(
          "p",
          { className: "signout-note", "data-part": "pending-summary" },
          `${summary} ${t("Bunları telefondan ya da başka bir bilgisayardan da yönetebilirsiniz.")}`,
        )
      : null,
  );
  const choice = await confirmDialog({
    title: t("Bu hesaptan çıkılsın mı?"),
    text,
    confirmLabel: t("Çıkış yap"),
    danger: true,
    extra: summary ? { label: t("Planlıları iptal et ve çık"), value: "cancel-pending" } : undefined,
  });
  if (choice === false) return;
  if (choice === "cancel-pending") {
    const failed = await cancelScheduled(acc.id);
    if (failed > 0) {
      toast.error(t("Bazı planlı işlemler iptal edilemedi; çıkış yapılmadı, tekrar deneyin"));
      return;
    }
  }
  try {
    await removeAccount(acc, ctx);
  } catch (e) {
    toast.error(errorText(e));
  }
}

/**
 * Signs out of every account of this computer (the settings' "Çıkış yap"):
 * optionally cancels every account's scheduled work first and stops when
 * some could not be cancelled; then the device session ends, with the known
 * addresses forgotten as well when asked.
 */
export async function signOutEverywhere(ctx: SignOutContext, opts: { cancelScheduled: boolean; forgetKnown: boolean }): Promise<boolean> {
  if (opts.cancelScheduled) {
    let failed = 0;
    for (const a of ctx.accounts) failed += await cancelScheduled(a.id);
    if (failed) {
      toast.error(t("{n} planlı işlem iptal edilemedi; çıkış yapılmadı, tekrar deneyin", { n: failed }));
      return false;
    }
  }
  await request("DELETE", `/v1/devices/me${opts.forgetKnown ? "?forget=1" : ""}`).catch(() => {});
  await invoke("forget_session").catch(() => {});
  if (opts.forgetKnown) await invoke("trust_forget", { email: null }).catch(() => {});
  clearCaches();
  signOutCleanup(opts.forgetKnown);
  ctx.signedOut();
  return true;
}
