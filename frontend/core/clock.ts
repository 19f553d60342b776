// The offset between the service's clock and this machine's. "Now" for
// anything scheduled on the service is `serverNow()`.

import { useSyncExternalStore } from "react";
import { get } from "./api";

export const SYNC_SKIP_MS = 10 * 60 * 1000;
export const MAX_ROUND_TRIP_MS = 5000;

let offset = 0;
let lastStart = -Infinity;
const subscribers = new Set<() => void>();

export function clockOffset(): number {
  return offset;
}

/** Local time corrected to the service's clock, in milliseconds since the epoch. */
export function serverNow(): number {
  return Date.now() + offset;
}

/**
 * Measures the offset with GET /v1/health. Skipped when the last sync started
 * less than ten minutes ago, unless forced; a slow answer (5 s or more) or a
 * failure leaves the offset as it was.
 */
export async function syncClock(force = false, fetchHealth = () => get<{ now?: unknown }>("/v1/health", { timeoutMs: 10000 })): Promise<void> {
  const t0 = Date.now();
  if (!force && t0 - lastStart < SYNC_SKIP_MS) return;
  lastStart = t0;
  let answer: { now?: unknown } | undefined;
  try {
    answer = await fetchHealth();
  } catch {
    return;
  }
  const t1 = Date.now();
  const now = answer?.now;
  if (typeof now !== "number" || !Number.isFinite(now) || t1 - t0 >= MAX_ROUND_TRIP_MS) return;
  offset = now - (t0 + t1) / 2;
  for (const fn of [...subscribers]) fn();
}

export function subscribeClock(fn: () => void): () => void {
  subscribers.add(fn);
  return () => subscribers.delete(fn);
}

export function useClockOffset(): number {
  return useSyncExternalStore(subscribeClock, clockOffset);
}

/** Forgets the state (tests). */
export function resetClock(): void {
  offset = 0;
  lastStart = -Infinity;
}
