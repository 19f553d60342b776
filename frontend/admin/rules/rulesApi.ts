// The rules' requests: every one has a 60 s time-out (apply-now's run 180 s)
// and the rules cache (kept 30 s) is refreshed after a change.

import type { QueryClient } from "@tanstack/react-query";
import { get, request } from "../../core/api";
import { qk } from "../../core/query";
import { accPath } from "../../mail";
import { normaliseAnswer, type Filter, type RulesAnswer } from "./ruleModel";

const T = { timeoutMs: 60000 };

export function rulesQuery(accId: string) {
  return { queryKey: qk.rules(accId), queryFn: async (): Promise<RulesAnswer> => normaliseAnswer(await get(`${accPath(accId)}/filters`, T)) };
}

async function changed<R>(qc: QueryClient, accId: string, job: Promise<R>): Promise<R> {
  const r = await job;
  await qc.invalidateQueries({ queryKey: qk.rules(accId) });
  return r;
}

export const rulesApi = {
  create: (qc: QueryClient, accId: string, filter: Filter, password?: string) =>
    changed(qc, accId, request("POST", `${accPath(accId)}/filters`, password ? { filter, password } : { filter }, T)),
  update: (qc: QueryClient, accId: string, originalName: string, filter: Filter, password?: string) =>
    changed(qc, accId, request("PUT", `${accPath(accId)}/filters`, password ? { originalName, filter, password } : { originalName, filter }, T)),
  remove: (qc: QueryClient, accId: string, name: string) =>
    changed(qc, accId, request("DELETE", `${accPath(accId)}/filters?name=${encodeURIComponent(name)}`, undefined, T)),
  state: (qc: QueryClient, accId: string, name: string, enabled: boolean) =>
    changed(qc, accId, request("POST", `${accPath(accId)}/filters/state`, { name, enabled }, T)),
  order: (qc: QueryClient, accId: string, names: string[]) => changed(qc, accId, request("POST", `${accPath(accId)}/filters/order`, { names }, T)),
  count: (accId: string, body: { folder: string; join: string; conds: { field: string; value: string }[] }) =>
    request<{ count: number }>("POST", `${accPath(accId)}/filters/apply-now`, { ...body, dryRun: true }, T).then((r) => r?.count ?? 0),
  apply: (accId: string, body: { folder: string; join: string; conds: { field: string; value: string }[]; to: string }) =>
    request<{ moved: number }>("POST", `${accPath(accId)}/filters/apply-now`, body, { timeoutMs: 180000 }).then((r) => r?.moved ?? 0),
};
