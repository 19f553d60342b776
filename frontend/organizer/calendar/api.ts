// The calendar requests of the service and the cached queries the screen reads.

import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { get, request } from "../../core/api";
import { qk, queryClient } from "../../core/query";
import type { Calendar, Occurrence } from "./model";

const base = (acc: string) => `/v1/accounts/${encodeURIComponent(acc)}/calendar`;

export interface EventsAnswer {
  items: Occurrence[];
  truncated: boolean;
  reason?: string;
}

export interface EventBody {
  title: string;
  location: string;
  description: string;
  url: string;
  allDay: boolean;
  start: string;
  end: string;
  color: string | null;
  busy: boolean;
  reminders: number[];
  attendees: { email: string; name: string; status: string }[];
  calendarId?: string;
  tz: string;
  rrule?: string | null;
}

export type Scope = "this" | "following" | "all";

export const calendarKeys = {
  list: (acc: string) => [...qk.calendar(acc), "list"] as const,
  events: (acc: string, from: string, to: string) => [...qk.calendar(acc), "events", from, to] as const,
};

/** Every calendar query of the account is read again. */
export function refreshCalendar(acc: string): Promise<void> {
  return queryClient.invalidateQueries({ queryKey: qk.calendar(acc) });
}

export function useCalendars(acc: string) {
  return useQuery({
    queryKey: calendarKeys.list(acc),
    queryFn: () => get<{ calendars: Calendar[] }>(base(acc)).then((r) => r.calendars ?? []),
    staleTime: 60000,
  });
}

export function useOccurrences(acc: string, from: string, to: string) {
  return useQuery({
    queryKey: calendarKeys.events(acc, from, to),
    queryFn: () => get<EventsAnswer>(`${base(acc)}/events?from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}`),
    staleTime: 30000,
    refetchInterval: 300000,
    placeholderData: keepPreviousData,
  });
}

async function changed<T>(acc: string, p: Promise<T>): Promise<T> {
  try {
    return await p;
  } finally {
    void refreshCalendar(acc);
  }
}

export const calendarApi = {
  createEvent: (acc: string, body: EventBody) => changed(acc, request<{ id: string }>("POST", `${base(acc)}/events`, body)),
  updateEvent: (acc: string, id: string, body: Partial<EventBody> & { scope: Scope; occurrence?: string | null }) =>
    changed(acc, request("PATCH", `${base(acc)}/events/${encodeURIComponent(id)}`, body)),
  deleteEvent: (acc: string, id: string, scope: Scope, occurrence: string | null) =>
    changed(
      acc,
      request("DELETE", `${base(acc)}/events/${encodeURIComponent(id)}?scope=${scope}${occurrence ? `&occurrence=${encodeURIComponent(occurrence)}` : ""}`),
    ),
  createCalendar: (acc: string, name: string, color: string) => changed(acc, request("POST", `${base(acc)}/calendars`, { name, color })),
  updateCalendar: (acc: string, id: string, patch: Partial<Pick<Calendar, "name" | "color" | "visible" | "isDefault">>) =>
    changed(acc, request("PATCH", `${base(acc)}/calendars/${encodeURIComponent(id)}`, patch)),
  deleteCalendar: (acc: string, id: string) => changed(acc, request("DELETE", `${base(acc)}/calendars/${encodeURIComponent(id)}`)),
  refresh: (acc: string, id: string) =>
    changed(acc, request<{ added: number }>("POST", `${base(acc)}/calendars/${encodeURIComponent(id)}/refresh`, {}, { timeoutMs: 60000 })),
  subscribe: (acc: string, url: string, name: string, color: string) =>
    changed(
      acc,
      request<{ calendar: Calendar; added: number }>("POST", `${base(acc)}/subscriptions`, { url, name: name || undefined, color }, { timeoutMs: 60000 }),
    ),
  importIcs: (acc: string, calendarId: string | null, ics: string) =>
    changed(
      acc,
      request<{ added: number; updated: number; failed: number }>("POST", `${base(acc)}/import`, { ...(calendarId ? { calendarId } : {}), ics }, { timeoutMs: 120000 }),
    ),
  exportIcs: (acc: string, calendarId: string | null) =>
    get<{ filename: string; ics: string; count: number }>(`${base(acc)}/export${calendarId ? `?calendarId=${encodeURIComponent(calendarId)}` : ""}`),
  /** Whole milliseconds: the service clock's offset is measured in fractions. */
  alarms: (acc: string, from: number, to: number) =>
    get<{ alarms: Alarm[] }>(`${base(acc)}/alarms?from=${Math.floor(from)}&to=${Math.ceil(to)}`).then((r) => r.alarms ?? []),
  ack: (acc: string, keys: string[]) => request("POST", `${base(acc)}/alarms/ack`, { keys }),
};

export interface Alarm {
  key: string;
  seriesId: string;
  occurrence: string | null;
  title: string;
  location: string;
  start: string;
  allDay: boolean;
  at: number;
  minutes: number;
}
