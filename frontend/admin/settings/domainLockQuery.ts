// The domain-lock answer, shared by the navigation (whether the administrator's
// sections show) and the domain security section.

import { get } from "../../core/api";
import { qk } from "../../core/query";
import type { LockRules } from "./domainLockModel";

export interface DomainLock extends Partial<LockRules> {
  isAdmin: boolean;
  admin: string;
  domain: string;
  available: boolean;
  platform: boolean;
  currentIp?: string;
  currentCountry?: string | null;
  countryCodes?: string[];
  geoAvailable?: boolean;
  limits?: { minCidr: number; ips: number; exempt: number; countries?: number };
  updatedAt?: number | null;
  updatedBy?: string | null;
  history?: {
    enabled: boolean;
    mode: string;
    countryMode: string;
    countries: string[];
    ips: number;
    exempt: number;
    at: number;
    actor: string;
    ip: string;
  }[];
}

export function domainLockQuery(accountId: string) {
  return {
    queryKey: [...qk.account(accountId), "domain-lock"],
    queryFn: () => get<DomainLock>(`/v1/accounts/${encodeURIComponent(accountId)}/domain-lock`),
    staleTime: 60000,
    retry: false,
  };
}
