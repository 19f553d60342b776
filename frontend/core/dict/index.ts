// The English dictionary: one table from Turkish to English, assembled from
// one part per area of the program in a fixed order. Where two parts
// translate the same text, the later part wins. This module is a chunk of its
// own, loaded only when the interface is English.

import type { Dictionary } from "../i18n";
import core from "./core";
import prefs from "./prefs";
import signin from "./signin";
import mail from "./mail";
import mailbox from "./mailbox";
import search from "./search";
import reading from "./reading";
import attachments from "./attachments";
import areas from "./areas";
import compose from "./compose";
import live from "./live";
import organizer from "./organizer";
import composeFields from "./composeFields";
import composeWindows from "./composeWindows";
import quickReply from "./quickReply";
import delivery from "./delivery";
import admin from "./admin";
import settings from "./settings";
import keyboard from "./keyboard";
import launch from "./launch";
import organise from "./organise";
import identities from "./identities";
import calendar from "./calendar";
import settingsSections from "./settingsSections";
import sidebar from "./sidebar";

// Order: core (boot, shared UI, service client), prefs (preferences and their
// choices), sign-in, mail, reading, compose, organizer, administration,
// settings. Each area adds its part here in that place.
const PARTS: Dictionary[] = [core, prefs, signin, mail, mailbox, search, reading, attachments, compose, composeFields, composeWindows, quickReply, sidebar, identities, delivery, live, launch, organise, organizer, calendar, areas, admin, settings, settingsSections, keyboard];

export function buildDictionary(): Dictionary {
  return Object.assign({}, ...PARTS) as Dictionary;
}
