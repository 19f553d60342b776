// The settings view's sections, in the order of the navigation column. Each
// section's screen is a file of its own under sections/, loaded when opened;
// `shown` hides the sections that only some accounts have.

import type { ComponentType } from "react";

export interface SectionProps {
  /** The active account; a section is rebuilt when it changes. */
  accountId: string;
}

export interface SectionFacts {
  /** The domain-lock answer says the user administers the account's domain. */
  domainAdmin: boolean;
  /** The service offers the shared company signature to this administrator. */
  domainSignature: boolean;
}

export interface SectionDef {
  id: string;
  /** The navigation label (Turkish; shown through the dictionary). */
  label: string;
  shown?: (f: SectionFacts) => boolean;
  load: () => Promise<{ default: ComponentType<SectionProps> }>;
}

export const SECTIONS: SectionDef[] = [
  { id: "general", label: "Genel", load: () => import("./sections/General") },
  { id: "datetime", label: "Tarih ve saat", load: () => import("./sections/DateTime") },
  { id: "accounts", label: "Hesaplar", load: () => import("./sections/Accounts") },
  { id: "mailbox", label: "Posta kutusu", load: () => import("./sections/Mailbox") },
  { id: "folders", label: "Klasörler", load: () => import("./sections/Folders") },
  { id: "rules", label: "Kurallar", load: () => import("./sections/Rules") },
  { id: "signature", label: "Kimlikler ve imzalar", load: () => import("./sections/Signature") },
  { id: "templates", label: "Şablonlar", load: () => import("./sections/Templates") },
  { id: "notify", label: "Bildirimler", load: () => import("./sections/Notify") },
  { id: "vip", label: "VIP gönderenler", load: () => import("./sections/Vip") },
  { id: "lists", label: "Güvenilen / engellenen", load: () => import("./sections/Lists") },
  { id: "security", label: "Güvenlik ve oturumlar", load: () => import("./sections/Security") },
  { id: "domainlock", label: "Alan adı güvenliği", shown: (f) => f.domainAdmin, load: () => import("./sections/DomainLock") },
  { id: "domainsig", label: "Ortak imza", shown: (f) => f.domainAdmin && f.domainSignature, load: () => import("./sections/DomainSignature") },
  { id: "storage", label: "Depolama ve gönderim", load: () => import("./sections/Storage") },
  { id: "sidebar", label: "Kenar çubuğu", load: () => import("./sections/Sidebar") },
  { id: "webdav", label: "Dosya deposu", load: () => import("./sections/Webdav") },
  { id: "desktop", label: "Linux", load: () => import("./sections/Desktop") },
  { id: "keys", label: "Klavye kısayolları", load: () => import("./sections/Keys") },
  { id: "about", label: "Hakkında", load: () => import("./sections/About") },
];

/** The sections the navigation shows for these facts. */
export function visibleSections(f: SectionFacts): SectionDef[] {
  return SECTIONS.filter((s) => !s.shown || s.shown(f));
}

/** The section a view names, or the general one for an unknown or hidden name. */
export function sectionFor(id: string, f: SectionFacts): SectionDef {
  const list = visibleSections(f);
  return list.find((s) => s.id === id) ?? list[0];
}
