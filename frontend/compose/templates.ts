// The account's message templates as the service keeps them: the shared
// cached request, inserting one into a message with its variables filled,
// and the one-time move of templates that older versions kept locally.

import { get, request } from "../core/api";
import { qk, queryClient } from "../core/query";
import { sanitizeSimple } from "../core/safeHtml";
import { BUILTIN_TEMPLATES, type LocalTemplate } from "../core/settings";
import { escapeHtml } from "./model";
import { fillTemplate, type TemplateValues } from "./editorFormat";

export interface Template {
  id: string;
  name: string;
  subject?: string;
  html?: string;
  text?: string;
  source?: string;
}

export interface TemplateList {
  templates: Template[];
  max: number;
  localMigrated: boolean;
}

export const templatesKey = (accId: string) => [...qk.account(accId), "templates"] as const;
const path = (accId: string) => `/v1/accounts/${encodeURIComponent(accId)}/templates`;

/** The templates answer made safe to read. */
export function readTemplates(a: unknown): TemplateList {
  const x = (a && typeof a === "object" ? a : {}) as Record<string, unknown>;
  const templates = (Array.isArray(x.templates) ? x.templates : []).filter(
    (t): t is Template => !!t && typeof t === "object" && typeof (t as Template).name === "string" && ["string", "number"].includes(typeof (t as Template).id),
  ).map((t) => ({ ...t, id: String(t.id) }));
  const max = typeof x.max === "number" && x.max > 0 ? x.max : 50;
  return { templates, max, localMigrated: x.localMigrated !== false };
}

export function templatesQuery(accId: string) {
  return { queryKey: templatesKey(accId), queryFn: async () => readTemplates(await get(path(accId))), staleTime: 60000, retry: false };
}

/** Fills the variables of a plain text (the subject): the values go in as they are. */
export function fillTemplateText(text: string, v: TemplateValues): string {
  return text.replace(/\{(ad|tam_ad|eposta|adim|firmam|konu|tarih)\}/g, (_m, k: keyof TemplateValues) => (v[k] ?? "").trim());
}

/** The HTML a template puts into a message: its HTML (else its text) cleaned, then filled. */
export function templateInsertHtml(x: Template, v: TemplateValues): string {
  const html = x.html?.trim() ? x.html : escapeHtml(x.text ?? "").replace(/\r?\n/g, "<br>");
  return fillTemplate(sanitizeSimple(html), v);
}

/** The local templates worth moving: all but the built-in ones left unchanged. */
export function localTemplatesToMove(list: readonly LocalTemplate[]): { name: string; body: string }[] {
  return list
    .filter((x) => x && typeof x.name === "string")
    .filter((x) => !BUILTIN_TEMPLATES.some((b) => b.id === x.id && b.name === x.name && b.body === x.body))
    .map((x) => ({ name: x.name, body: typeof x.body === "string" ? x.body : "" }));
}

const moved = new Set<string>();

/**
 * Moves the local templates to the service once per account and run, while the
 * service says they were not moved yet. A failure lets the next load try again.
 */
export async function moveLocalTemplates(accId: string, list: TemplateList, local: readonly LocalTemplate[]): Promise<void> {
  if (list.localMigrated || moved.has(accId)) return;
  moved.add(accId);
  try {
    const a = await request(`POST`, `${path(accId)}/import-local`, { templates: localTemplatesToMove(local) });
    queryClient.setQueryData(templatesKey(accId), { ...readTemplates(a), localMigrated: true });
    void queryClient.invalidateQueries({ queryKey: qk.userPrefs(accId) });
  } catch {
    moved.delete(accId);
  }
}

/** The variables a template may hold, with their labels. */
export const TEMPLATE_VARIABLES: { key: keyof TemplateValues; label: string }[] = [
  { key: "ad", label: "Alıcının adı" },
  { key: "tam_ad", label: "Alıcının adı soyadı" },
  { key: "eposta", label: "Alıcının e-posta adresi" },
  { key: "adim", label: "Benim adım" },
  { key: "firmam", label: "Benim kuruluşum" },
  { key: "konu", label: "Postanın konusu" },
  { key: "tarih", label: "Bugünün tarihi" },
];
