// Saved searches, kept in the account's synchronised preferences as
// `savedSearches` (the whole list is stored each time; at most 20).

import { useQuery, type QueryClient } from "@tanstack/react-query";
import { request } from "../core/api";
import { userPrefsPath, userPrefsQuery, type UserPrefs } from "../core/prefsSync";
import { qk } from "../core/query";
import { MAX_SAVED, savedSearchesOf, type SavedSearch } from "./searchModel";

export function useSavedSearches(account: string): SavedSearch[] {
  const { data } = useQuery({ ...userPrefsQuery(account), enabled: !!account });
  return savedSearchesOf(data);
}

async function current(qc: QueryClient, account: string): Promise<SavedSearch[]> {
  return savedSearchesOf(await qc.fetchQuery(userPrefsQuery(account)));
}

/** Stores the whole list; the answer replaces the cached preferences. */
export async function storeSavedSearches(qc: QueryClient, account: string, list: SavedSearch[]): Promise<void> {
  const full = await request<UserPrefs>("PUT", userPrefsPath(account), { savedSearches: list });
  if (full) qc.setQueryData(qk.userPrefs(account), full);
}

/** Appends an entry; false (nothing stored) when the list is full. */
export async function saveSearch(qc: QueryClient, account: string, entry: SavedSearch): Promise<boolean> {
  const list = await current(qc, account);
  if (list.length >= MAX_SAVED) return false;
  await storeSavedSearches(qc, account, [...list, entry]);
  return true;
}

export async function renameSavedSearch(qc: QueryClient, account: string, id: string, name: string): Promise<void> {
  const list = await current(qc, account);
  await storeSavedSearches(qc, account, list.map((s) => (s.id === id ? { ...s, name } : s)));
}

/** Removes an entry; resolves with the list from before, for undoing. */
export async function removeSavedSearch(qc: QueryClient, account: string, id: string): Promise<SavedSearch[]> {
  const list = await current(qc, account);
  await storeSavedSearches(qc, account, list.filter((s) => s.id !== id));
  return list;
}
