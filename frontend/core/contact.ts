// The maker's addresses shown or opened by the sign-in screens and the
// first-run wizard. They are build settings of the product; the values here
// are the development build's.

import type { Language } from "./i18n";

export const contact = {
  /** Support mailbox named when a domain's mail record points elsewhere. */
  supportEmail: "destek@kestrin.example",
  /** Support pages, one per interface language. */
  supportPage: { tr: "https://kestrin.example/destek", en: "https://kestrin.example/en/support" } as Record<Language, string>,
  /** The privacy policy, one per interface language. */
  privacyPage: { tr: "https://kestrin.example/gizlilik", en: "https://kestrin.example/en/privacy" } as Record<Language, string>,
  /** The maker's name, shown in the about section. */
  makerName: "Kestrin",
  /** The contact page offered when a domain's mail is hosted elsewhere. */
  contactPage: "https://kestrin.example/",
  /** Support line, shown as plain text. */
  supportPhone: "0850 000 00 00",
  /** Store pages of the mobile app. */
  googlePlay: "https://play.google.com/store/apps/details?id=example.orvane",
  appStore: "https://apps.apple.com/app/orvane/id0000000000",
};

/** The contact page with the domain to move as `tasima` and the form's anchor. */
export function contactUrl(domain: string): string {
  const u = new URL(contact.contactPage);
  u.searchParams.set("tasima", domain);
  u.hash = "iletisim";
  return u.toString();
}
