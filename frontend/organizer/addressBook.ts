// The address-book requests of the contacts screen, and the one refresh every change makes:
// the whole address-book cache of the account, and what the reading pane and compose
// suggestions keep of it.

import { get, queryString, request } from "../core/api";
import { qk, queryClient } from "../core/query";
import { readPage, type Contact, type ContactForm, type ContactPage, type Group, type ImportReport, PAGE } from "./contactModel";

const base = (acc: string) => `/v1/accounts/${encodeURIComponent(acc)}/addressbook`;

export function refreshAddressBook(acc: string): void {
  for (const k of ["ab", "ab-lookup", "ab-suggest", "contacts"]) void queryClient.invalidateQueries({ queryKey: [...qk.account(acc), k] });
}

export const pageKey = (acc: string, q: string, group: string | null) => [...qk.addressBook(acc), "list", q, group ?? ""] as const;
export const groupsKey = (acc: string) => [...qk.addressBook(acc), "groups"] as const;
export const contactKey = (acc: string, id: string) => [...qk.addressBook(acc), "contact", id] as const;

export async function fetchPage(acc: string, q: string, group: string | null, offset: number): Promise<ContactPage> {
  return readPage(await get(`${base(acc)}/contacts${queryString({ q, group, offset: offset || null, limit: PAGE })}`));
}

export async function fetchGroups(acc: string): Promise<Group[]> {
  const r = await get<{ groups?: Group[] }>(`${base(acc)}/groups`);
  return Array.isArray(r?.groups) ? r.groups : [];
}

export const fetchContact = (acc: string, id: string) => get<Contact>(`${base(acc)}/contacts/${encodeURIComponent(id)}`);

async function changed<T>(acc: string, run: Promise<T>): Promise<T> {
  try {
    return await run;
  } finally {
    refreshAddressBook(acc);
  }
}

export const saveContact = (acc: string, id: string | null, body: ContactForm) =>
  changed(acc, id ? request<Contact>("PUT", `${base(acc)}/contacts/${encodeURIComponent(id)}`, body) : request<Contact>("POST", `${base(acc)}/contacts`, body));

export const deleteContacts = (acc: string, ids: string[]) =>
  changed(acc, ids.length === 1 ? request("DELETE", `${base(acc)}/contacts/${encodeURIComponent(ids[0])}`) : request("POST", `${base(acc)}/contacts/delete`, { ids }));

export const changeMembers = (acc: string, group: string, add: string[], remove: string[]) =>
  changed(acc, request<{ added: number; removed: number }>("POST", `${base(acc)}/groups/${encodeURIComponent(group)}/members`, { add, remove }));

export const createGroup = (acc: string, name: string) => changed(acc, request<Group>("POST", `${base(acc)}/groups`, { name }));
export const renameGroup = (acc: string, id: string, name: string) => changed(acc, request("PUT", `${base(acc)}/groups/${encodeURIComponent(id)}`, { name }));
export const deleteGroup = (acc: string, id: string) => changed(acc, request("DELETE", `${base(acc)}/groups/${encodeURIComponent(id)}`));

export function importFile(acc: string, data: string, groupId: string | null, dryRun: boolean): Promise<ImportReport> {
  const run = request<ImportReport>("POST", `${base(acc)}/import`, { data, groupId, dryRun }, { timeoutMs: 120000 });
  return dryRun ? run : changed(acc, run);
}

export interface ExportFile {
  filename: string;
  content: string;
  mime: string;
  count: number;
}
export const exportFile = (acc: string, body: { format: "vcard" | "csv"; style?: string; group?: string | null; ids?: string[] }) =>
  request<ExportFile>("POST", `${base(acc)}/export`, body, { timeoutMs: 120000 });
