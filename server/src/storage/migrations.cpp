// Numbered schema migrations. Append new steps; never edit a step that has shipped.
#include <string>
#include <vector>

#include "storage/db.h"

namespace ov {

namespace {
const std::vector<std::string>& steps() {
  static const std::vector<std::string> s = {
      // 1: settings, accounts and sign-in state.
      R"SQL(
CREATE TABLE settings (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE accounts (
  id             TEXT PRIMARY KEY,
  email          TEXT NOT NULL UNIQUE,
  display_name   TEXT NOT NULL DEFAULT '',
  password_hash  TEXT NOT NULL,
  totp_secret    TEXT,              -- sealed with the server key
  totp_enabled   INTEGER NOT NULL DEFAULT 0,
  totp_enabled_at INTEGER,
  totp_last_step INTEGER NOT NULL DEFAULT 0,
  needs_reauth   INTEGER NOT NULL DEFAULT 0,
  vip_only       INTEGER NOT NULL DEFAULT 0,
  filters_blocked INTEGER NOT NULL DEFAULT 0,
  quota_bytes    INTEGER NOT NULL DEFAULT 0,
  backup_salt    TEXT NOT NULL DEFAULT '',
  created_at     INTEGER NOT NULL
);
CREATE TABLE backup_codes (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  code_hash  TEXT NOT NULL,
  used_at    INTEGER,
  PRIMARY KEY (account_id, code_hash)
);
CREATE TABLE device_sessions (
  id          TEXT PRIMARY KEY,
  token_hash  TEXT NOT NULL UNIQUE,
  platform    TEXT NOT NULL DEFAULT '',
  device_name TEXT NOT NULL DEFAULT '',
  created_at  INTEGER NOT NULL,
  last_seen   INTEGER NOT NULL,
  last_ip     TEXT NOT NULL DEFAULT ''
);
CREATE TABLE device_accounts (
  session_id TEXT NOT NULL REFERENCES device_sessions(id) ON DELETE CASCADE,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  position   INTEGER NOT NULL,
  added_at   INTEGER NOT NULL,
  PRIMARY KEY (session_id, account_id)
);
CREATE INDEX device_accounts_by_account ON device_accounts(account_id);
CREATE TABLE signin_tickets (
  ticket_hash TEXT PRIMARY KEY,
  account_id  TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  session_id  TEXT,                 -- device session that asked, when it held one
  platform    TEXT NOT NULL DEFAULT '',
  device_name TEXT NOT NULL DEFAULT '',
  expires_at  INTEGER NOT NULL,
  failures    INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE trust_tokens (
  token_hash  TEXT PRIMARY KEY,
  account_id  TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  session_id  TEXT,
  created_at  INTEGER NOT NULL,
  expires_at  INTEGER NOT NULL
);
CREATE TABLE user_prefs (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  json       TEXT NOT NULL
);
)SQL",
      // 2: the mail store.
      R"SQL(
CREATE TABLE folders (
  id           INTEGER PRIMARY KEY,
  account_id   TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  path         TEXT NOT NULL,
  role         TEXT,
  uid_validity INTEGER NOT NULL,
  uid_next     INTEGER NOT NULL DEFAULT 1,
  subscribed   INTEGER NOT NULL DEFAULT 1,
  favorite     INTEGER,
  created_at   INTEGER NOT NULL,
  UNIQUE (account_id, path)
);
CREATE UNIQUE INDEX folders_by_role ON folders(account_id, role) WHERE role IS NOT NULL;
CREATE TABLE messages (
  id              INTEGER PRIMARY KEY,
  account_id      TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  folder_id       INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
  uid             INTEGER NOT NULL,
  message_id      TEXT NOT NULL DEFAULT '',
  in_reply_to     TEXT NOT NULL DEFAULT '',
  refs            TEXT NOT NULL DEFAULT '[]',   -- JSON array of Message-IDs
  thread_id       TEXT NOT NULL,
  subject         TEXT NOT NULL DEFAULT '',
  from_name       TEXT NOT NULL DEFAULT '',
  from_addr       TEXT NOT NULL DEFAULT '',
  to_json         TEXT NOT NULL DEFAULT '[]',
  cc_json         TEXT NOT NULL DEFAULT '[]',
  bcc_json        TEXT NOT NULL DEFAULT '[]',
  reply_to_json   TEXT NOT NULL DEFAULT '[]',
  date_ms         INTEGER NOT NULL,
  received_ms     INTEGER NOT NULL,
  size            INTEGER NOT NULL,
  preview         TEXT NOT NULL DEFAULT '',
  text_body       TEXT NOT NULL DEFAULT '',
  html_body       TEXT NOT NULL DEFAULT '',
  has_attachments INTEGER NOT NULL DEFAULT 0,
  seen            INTEGER NOT NULL DEFAULT 0,
  flagged         INTEGER NOT NULL DEFAULT 0,
  answered        INTEGER NOT NULL DEFAULT 0,
  draft           INTEGER NOT NULL DEFAULT 0,
  category        TEXT NOT NULL DEFAULT 'primary',
  priority        TEXT,
  read_receipt_to TEXT,
  list_unsubscribe TEXT,
  list_id         TEXT,
  UNIQUE (folder_id, uid)
);
CREATE INDEX messages_by_folder_date ON messages(folder_id, date_ms DESC);
CREATE INDEX messages_by_thread ON messages(account_id, thread_id);
CREATE INDEX messages_by_msgid ON messages(account_id, message_id);
CREATE TABLE message_raw (
  message_pk INTEGER PRIMARY KEY REFERENCES messages(id) ON DELETE CASCADE,
  raw        BLOB NOT NULL
);
CREATE TABLE attachments (
  message_pk   INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  idx          INTEGER NOT NULL,
  filename     TEXT NOT NULL DEFAULT '',
  content_type TEXT NOT NULL,
  size         INTEGER NOT NULL,
  content_id   TEXT,
  inline       INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (message_pk, idx)
);
CREATE VIRTUAL TABLE messages_fts USING fts5(
  subject, sender, recipients, body, attachment_names,
  tokenize = 'unicode61 remove_diacritics 2'
);
CREATE TABLE outbound (
  id          INTEGER PRIMARY KEY,
  account_id  TEXT,
  mail_from   TEXT NOT NULL,
  recipients  TEXT NOT NULL,    -- JSON array
  subject     TEXT NOT NULL DEFAULT '',
  raw         BLOB NOT NULL,
  created_at  INTEGER NOT NULL
);
)SQL",
      // 3: sort keys and list indexes, read receipts, sender lists, contacts, scheduled items.
      R"SQL(
ALTER TABLE messages ADD COLUMN sort_from TEXT NOT NULL DEFAULT '';
ALTER TABLE messages ADD COLUMN sort_subject TEXT NOT NULL DEFAULT '';
ALTER TABLE messages ADD COLUMN mdn_sent INTEGER NOT NULL DEFAULT 0;
UPDATE messages SET sort_from = lower(CASE WHEN from_name <> '' THEN from_name ELSE from_addr END),
                    sort_subject = lower(subject);
DROP INDEX messages_by_folder_date;
CREATE INDEX messages_by_folder_date ON messages(folder_id, date_ms, uid);
CREATE INDEX messages_by_folder_cat_date ON messages(folder_id, category, date_ms, uid);
CREATE INDEX messages_by_folder_from ON messages(folder_id, sort_from ASC, uid DESC);
CREATE INDEX messages_by_folder_subject ON messages(folder_id, sort_subject ASC, uid DESC);
CREATE INDEX messages_by_folder_size ON messages(folder_id, size, uid);
CREATE INDEX messages_by_folder_seen ON messages(folder_id, seen, size);
CREATE INDEX messages_flagged ON messages(account_id, date_ms) WHERE flagged = 1;
CREATE TABLE sender_lists (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  kind       TEXT NOT NULL,          -- 'trusted' or 'blocked'
  pattern    TEXT NOT NULL,          -- a lower-case address or *@domain
  created_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, kind, pattern)
);
CREATE TABLE spam_reports (
  id          INTEGER PRIMARY KEY,
  account_id  TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  kind        TEXT NOT NULL,         -- 'spam' or 'ham'
  message_id  TEXT NOT NULL,
  from_addr   TEXT NOT NULL,
  created_at  INTEGER NOT NULL
);
CREATE TABLE contacts (
  id           TEXT PRIMARY KEY,
  account_id   TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  display_name TEXT NOT NULL DEFAULT '',
  source       TEXT NOT NULL DEFAULT 'mail',
  json         TEXT NOT NULL DEFAULT '{}',
  created_at   INTEGER NOT NULL,
  updated_at   INTEGER NOT NULL
);
CREATE INDEX contacts_by_account ON contacts(account_id);
CREATE TABLE contact_emails (
  contact_id TEXT NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  account_id TEXT NOT NULL,
  address    TEXT NOT NULL,          -- lower case
  PRIMARY KEY (account_id, address, contact_id)
);
CREATE TABLE scheduled (
  id          TEXT PRIMARY KEY,
  account_id  TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  session_id  TEXT,
  kind        TEXT NOT NULL,         -- 'send', 'followup' or 'snooze'
  subject     TEXT NOT NULL DEFAULT '',
  to_json     TEXT NOT NULL DEFAULT '[]',
  due_at      INTEGER NOT NULL,
  held        INTEGER NOT NULL DEFAULT 0,
  body_json   TEXT,                  -- the send body of 'send' items
  message_pk  INTEGER REFERENCES messages(id) ON DELETE SET NULL,
  created_at  INTEGER NOT NULL
);
CREATE INDEX scheduled_by_account ON scheduled(account_id, due_at);
CREATE INDEX scheduled_by_due ON scheduled(due_at);
)SQL",
      // 4: VIP senders.
      R"SQL(
CREATE TABLE vip_senders (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  entry      TEXT NOT NULL,          -- a lower-case address or @domain
  created_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, entry)
);
)SQL",
      // 5: compose helpers: hidden suggestions, recent correspondents, contact groups, the
      // suppression list, outgoing mail held back, the send log and replayed send ids.
      R"SQL(
CREATE TABLE suggest_hidden (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  kind       TEXT NOT NULL,          -- 'subj' or 'addr'
  value      TEXT NOT NULL,          -- addresses lower-case
  created_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, kind, value)
);
CREATE TABLE correspondents (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  address    TEXT NOT NULL,          -- lower case
  name       TEXT NOT NULL DEFAULT '',
  search_key TEXT NOT NULL,          -- folded name and address
  last_ms    INTEGER NOT NULL,
  PRIMARY KEY (account_id, address)
);
CREATE INDEX correspondents_by_recent ON correspondents(account_id, last_ms DESC);
CREATE TABLE contact_groups (
  id         TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  name       TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX contact_groups_by_account ON contact_groups(account_id);
CREATE TABLE contact_group_members (
  group_id   TEXT NOT NULL REFERENCES contact_groups(id) ON DELETE CASCADE,
  contact_id TEXT NOT NULL REFERENCES contacts(id) ON DELETE CASCADE,
  PRIMARY KEY (group_id, contact_id)
);
CREATE INDEX contact_group_members_by_contact ON contact_group_members(contact_id);
CREATE TABLE suppressions (
  address TEXT PRIMARY KEY,          -- lower case
  reason  TEXT NOT NULL,
  since   INTEGER NOT NULL
);
CREATE TABLE outgoing_held (
  id         INTEGER PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  reason     TEXT NOT NULL,          -- EMAIL_LIMIT_EXCEEDED, BOUNCE_SUPPRESSED, ...
  recipients TEXT NOT NULL,          -- JSON array
  subject    TEXT NOT NULL DEFAULT '',
  raw        BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX outgoing_held_by_account ON outgoing_held(account_id, created_at);
CREATE TABLE send_log (
  account_id TEXT NOT NULL,
  domain     TEXT NOT NULL,
  sent_at    INTEGER NOT NULL
);
CREATE INDEX send_log_by_account ON send_log(account_id, sent_at);
CREATE INDEX send_log_by_domain ON send_log(domain, sent_at);
CREATE TABLE send_ids (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  send_id    TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  status     INTEGER,                -- the answer given, NULL while the send runs
  answer     TEXT,
  PRIMARY KEY (account_id, send_id)
);
)SQL",
      // 6: follow-up reminders: the Message-ID a reply answers, and the reminders that fired.
      R"SQL(
ALTER TABLE scheduled ADD COLUMN message_id TEXT;
CREATE INDEX scheduled_followups ON scheduled(account_id, message_id) WHERE kind = 'followup';
CREATE TABLE followup_alerts (
  id         TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  kind       TEXT NOT NULL,          -- 'noreply', or 'junk' when the reply landed in Junk
  subject    TEXT NOT NULL DEFAULT '',
  to_json    TEXT NOT NULL DEFAULT '[]',
  sent_at    INTEGER NOT NULL,
  uid        INTEGER,                -- the sent message in Sent, or the reply in Junk
  message_id TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE INDEX followup_alerts_by_account ON followup_alerts(account_id, created_at);
)SQL",
      // 7: a ticket handed out while the address was locked records whether its password was
      // right; its code step tells neither apart. Device sessions end after a time unused.
      R"SQL(
ALTER TABLE signin_tickets ADD COLUMN password_ok INTEGER NOT NULL DEFAULT 1;
CREATE INDEX device_sessions_by_last_seen ON device_sessions(last_seen);
)SQL",
      // 8: the calendar events invitations add (by their iCalendar UID) and the answers given.
      R"SQL(
CREATE TABLE calendar_events (
  id             TEXT PRIMARY KEY,
  account_id     TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  uid            TEXT NOT NULL,
  title          TEXT NOT NULL DEFAULT '',
  start_at       TEXT NOT NULL,      -- YYYY-MM-DD all day, else an ISO date-time
  end_at         TEXT,
  all_day        INTEGER NOT NULL DEFAULT 0,
  location       TEXT NOT NULL DEFAULT '',
  description    TEXT NOT NULL DEFAULT '',
  status         TEXT NOT NULL DEFAULT 'confirmed',
  my_status      TEXT NOT NULL DEFAULT 'needs-action',
  organizer_json TEXT NOT NULL DEFAULT '{}',
  rrule          TEXT,
  sequence       INTEGER NOT NULL DEFAULT 0,
  created_at     INTEGER NOT NULL,
  updated_at     INTEGER NOT NULL,
  UNIQUE (account_id, uid)
);
CREATE TABLE invite_replies (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  uid        TEXT NOT NULL,
  status     TEXT NOT NULL,          -- accepted, tentative, declined
  replied_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, uid)
);
)SQL",
      // 9: the full-text index folds Turkish letters as typed text is folded; message bodies
      // live beside the message rows, so that lists and searches touch only small rows; the
      // whole-mailbox search walks the account's messages by date; a trigram index of the
      // folded sender and recipients finds the sender and recipient filters' text anywhere.
      R"SQL(
CREATE VIRTUAL TABLE messages_fts_tr USING fts5(
  subject, sender, recipients, body, attachment_names,
  tokenize = 'ov_turkish'
);
INSERT INTO messages_fts_tr(rowid, subject, sender, recipients, body, attachment_names)
  SELECT rowid, subject, sender, recipients, body, attachment_names FROM messages_fts;
DROP TABLE messages_fts;
ALTER TABLE messages_fts_tr RENAME TO messages_fts;
CREATE TABLE message_bodies (
  message_pk INTEGER PRIMARY KEY REFERENCES messages(id) ON DELETE CASCADE,
  text_body  TEXT NOT NULL DEFAULT '',
  html_body  TEXT NOT NULL DEFAULT ''
);
INSERT INTO message_bodies(message_pk, text_body, html_body) SELECT id, text_body, html_body FROM messages;
ALTER TABLE messages DROP COLUMN text_body;
ALTER TABLE messages DROP COLUMN html_body;
CREATE INDEX messages_by_account_date ON messages(account_id, date_ms, id);
CREATE VIRTUAL TABLE messages_people USING fts5(sender, recipients, tokenize = 'trigram', detail = column);
CREATE TRIGGER messages_people_insert AFTER INSERT ON messages BEGIN
  INSERT INTO messages_people(rowid, sender, recipients)
    VALUES (new.id, ov_fold(new.from_name || ' ' || new.from_addr),
            ov_fold((SELECT group_concat(COALESCE(json_extract(a.value, '$.name'), '') || ' ' ||
                                         COALESCE(json_extract(a.value, '$.address'), ''), ' ')
                     FROM (SELECT value FROM json_each(new.to_json) UNION ALL SELECT value FROM json_each(new.cc_json)
                           UNION ALL SELECT value FROM json_each(new.bcc_json)) a)));
END;
INSERT INTO messages_people(rowid, sender, recipients)
  SELECT m.id, ov_fold(m.from_name || ' ' || m.from_addr),
         ov_fold((SELECT group_concat(COALESCE(json_extract(a.value, '$.name'), '') || ' ' ||
                                      COALESCE(json_extract(a.value, '$.address'), ''), ' ')
                  FROM (SELECT value FROM json_each(m.to_json) UNION ALL SELECT value FROM json_each(m.cc_json)
                        UNION ALL SELECT value FROM json_each(m.bcc_json)) a))
  FROM messages m;
CREATE TRIGGER messages_people_delete AFTER DELETE ON messages BEGIN
  DELETE FROM messages_people WHERE rowid = old.id;
END;
)SQL",
      // 10: labels on messages, muted conversations; sends a run of an older server had claimed
      // go back to waiting (a send now leaves the table in its own transaction).
      R"SQL(
CREATE TABLE message_labels (
  message_pk INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  label      TEXT NOT NULL,
  PRIMARY KEY (message_pk, label)
);
CREATE INDEX message_labels_by_label ON message_labels(label, message_pk);
CREATE TABLE muted_conversations (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  name       TEXT NOT NULL,
  subject    TEXT NOT NULL DEFAULT '',
  ids_json   TEXT NOT NULL DEFAULT '[]',   -- the conversation's Message-IDs
  created_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, name)
);
UPDATE scheduled SET held = 0 WHERE held = 2;
)SQL",
      // 11: sender identities with their signatures, signature preferences and images, the
      // shared company signature of a domain with each user's values, and message templates.
      R"SQL(
CREATE TABLE identities (
  id           TEXT PRIMARY KEY,
  account_id   TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  position     INTEGER NOT NULL DEFAULT 0,
  name         TEXT NOT NULL DEFAULT '',
  organization TEXT NOT NULL DEFAULT '',
  reply_to     TEXT NOT NULL DEFAULT '[]',
  bcc          TEXT NOT NULL DEFAULT '[]',
  sig_mode     TEXT NOT NULL DEFAULT 'none',  -- none, html, builder
  sig_html     TEXT NOT NULL DEFAULT '',
  sig_builder  TEXT NOT NULL DEFAULT '',      -- JSON, '' when none
  is_default   INTEGER NOT NULL DEFAULT 0,
  source       TEXT NOT NULL DEFAULT '',
  note         TEXT NOT NULL DEFAULT '',
  created_at   INTEGER NOT NULL
);
CREATE INDEX identities_by_account ON identities(account_id, position);
CREATE TABLE mail_prefs (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  json       TEXT NOT NULL
);
CREATE TABLE signature_images (
  id           TEXT PRIMARY KEY,
  account_id   TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  content_type TEXT NOT NULL,
  bytes        BLOB NOT NULL,
  created_at   INTEGER NOT NULL
);
CREATE TABLE domain_signatures (
  domain      TEXT PRIMARY KEY,
  admin_email TEXT NOT NULL,
  available   INTEGER NOT NULL DEFAULT 1,
  mode        TEXT NOT NULL DEFAULT 'off',    -- off, default, enforce
  template    TEXT NOT NULL DEFAULT '',
  updated_at  INTEGER NOT NULL DEFAULT 0,
  updated_by  TEXT NOT NULL DEFAULT ''
);
CREATE TABLE sig_personal (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  json       TEXT NOT NULL
);
CREATE TABLE templates (
  id         TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  position   INTEGER NOT NULL DEFAULT 0,
  name       TEXT NOT NULL,
  subject    TEXT NOT NULL DEFAULT '',
  html       TEXT NOT NULL DEFAULT '',
  text       TEXT NOT NULL DEFAULT '',
  source     TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE INDEX templates_by_account ON templates(account_id, position);
CREATE TABLE template_state (
  account_id     TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  local_migrated INTEGER NOT NULL DEFAULT 0
);
)SQL",
      // 12: the address book's search and sort keys, tasks and notes.
      R"SQL(
ALTER TABLE contacts ADD COLUMN sort_key TEXT NOT NULL DEFAULT '';
ALTER TABLE contacts ADD COLUMN search_key TEXT NOT NULL DEFAULT '';
CREATE INDEX contacts_by_sort ON contacts(account_id, sort_key, id);
CREATE INDEX contact_emails_by_contact ON contact_emails(contact_id);
CREATE INDEX contact_group_members_by_group ON contact_group_members(group_id, contact_id);
CREATE TABLE tasks (
  id            TEXT PRIMARY KEY,
  account_id    TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  title         TEXT NOT NULL,
  notes         TEXT NOT NULL DEFAULT '',
  due_date      TEXT,              -- YYYY-MM-DD
  due_time      TEXT,              -- HH:MM, only with a due date
  remind_at     INTEGER,           -- epoch ms
  reminder_seen INTEGER NOT NULL DEFAULT 0,
  starred       INTEGER NOT NULL DEFAULT 0,
  done          INTEGER NOT NULL DEFAULT 0,
  done_at       INTEGER,
  source_json   TEXT,              -- the message a task was made from
  created_at    INTEGER NOT NULL,
  updated_at    INTEGER NOT NULL
);
CREATE INDEX tasks_by_account ON tasks(account_id, done, created_at);
CREATE INDEX tasks_by_reminder ON tasks(remind_at) WHERE remind_at IS NOT NULL AND done = 0;
CREATE TABLE notes (
  id         TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  text       TEXT NOT NULL,
  color      TEXT NOT NULL DEFAULT '',
  pinned     INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX notes_by_account ON notes(account_id, pinned, updated_at);
)SQL",
      // 13: the account's calendars (own ones and subscriptions), the rest of an event's fields,
      // changed occurrences of a series and the reminders already dismissed.
      R"SQL(
CREATE TABLE calendars (
  id          TEXT PRIMARY KEY,
  account_id  TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  name        TEXT NOT NULL,
  color       TEXT NOT NULL,
  visible     INTEGER NOT NULL DEFAULT 1,
  is_default  INTEGER NOT NULL DEFAULT 0,
  url         TEXT,                  -- a subscription's address; NULL for own calendars
  fetched_at  INTEGER,
  error       TEXT,
  created_at  INTEGER NOT NULL
);
CREATE INDEX calendars_by_account ON calendars(account_id, created_at);
ALTER TABLE calendar_events ADD COLUMN calendar_id TEXT NOT NULL DEFAULT '';
ALTER TABLE calendar_events ADD COLUMN data_json TEXT NOT NULL DEFAULT '{}';
ALTER TABLE calendar_events ADD COLUMN first_ms INTEGER;
ALTER TABLE calendar_events ADD COLUMN last_ms INTEGER;   -- NULL: the series never ends
CREATE INDEX calendar_events_by_range ON calendar_events(account_id, first_ms);
CREATE INDEX calendar_events_by_calendar ON calendar_events(calendar_id);
CREATE TABLE calendar_overrides (
  event_id   TEXT NOT NULL REFERENCES calendar_events(id) ON DELETE CASCADE,
  occurrence TEXT NOT NULL,          -- the original start, as a RECURRENCE-ID value
  data_json  TEXT NOT NULL,
  start_ms   INTEGER NOT NULL,
  end_ms     INTEGER NOT NULL,
  PRIMARY KEY (event_id, occurrence)
);
CREATE INDEX calendar_overrides_by_start ON calendar_overrides(start_ms);
CREATE TABLE calendar_alarm_acks (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  key        TEXT NOT NULL,
  acked_at   INTEGER NOT NULL,
  PRIMARY KEY (account_id, key)
);
)SQL",
      // 14: server-side rules in their order, the incoming quarantine, and a release handle for
      // outgoing mail held back.
      R"SQL(
CREATE TABLE filters (
  account_id   TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  name         TEXT NOT NULL,
  position     INTEGER NOT NULL,
  enabled      INTEGER NOT NULL DEFAULT 1,
  join_op      TEXT NOT NULL DEFAULT 'and',   -- and, or
  rules_json   TEXT NOT NULL,                 -- [{field, op, value}]
  actions_json TEXT NOT NULL,                 -- [{type, folder|to}]
  editable     INTEGER NOT NULL DEFAULT 1,
  note         TEXT,
  created_at   INTEGER NOT NULL,
  PRIMARY KEY (account_id, name COLLATE NOCASE)
);
CREATE INDEX filters_by_position ON filters(account_id, position);
CREATE TABLE quarantine (
  id          INTEGER PRIMARY KEY,
  qid         TEXT NOT NULL UNIQUE,
  account_id  TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  subject     TEXT NOT NULL DEFAULT '',
  from_addr   TEXT NOT NULL DEFAULT '',
  from_name   TEXT NOT NULL DEFAULT '',
  reasons     TEXT NOT NULL,                 -- JSON array of reason keys
  risk        TEXT NOT NULL,                 -- high, medium, low
  virus_name  TEXT,
  seen        INTEGER NOT NULL DEFAULT 0,
  raw         BLOB NOT NULL,
  created_at  INTEGER NOT NULL
);
CREATE INDEX quarantine_by_account ON quarantine(account_id, created_at);
ALTER TABLE outgoing_held ADD COLUMN qid TEXT;
)SQL",
      // 15: account security: the secret waiting for its first code, the administrator's pause, and
      // the access locks of the domains with their history.
      R"SQL(
ALTER TABLE accounts ADD COLUMN totp_pending TEXT;  -- sealed with the server key
ALTER TABLE accounts ADD COLUMN totp_paused INTEGER NOT NULL DEFAULT 0;
CREATE TABLE domain_locks (
  domain     TEXT PRIMARY KEY,
  rules_json TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  updated_by TEXT NOT NULL DEFAULT ''
);
CREATE TABLE domain_lock_history (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  domain     TEXT NOT NULL,
  rules_json TEXT NOT NULL,
  at         INTEGER NOT NULL,
  actor      TEXT NOT NULL DEFAULT '',
  ip         TEXT NOT NULL DEFAULT ''
);
CREATE INDEX domain_lock_history_by_domain ON domain_lock_history(domain, at);
)SQL",
      // 16: mailbox management: the vacation responder and whom it answered, forwarding
      // addresses, the Trash and Spam cleanup.
      R"SQL(
CREATE TABLE autoreplies (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  enabled    INTEGER NOT NULL DEFAULT 0,
  subject    TEXT NOT NULL DEFAULT '',
  body       TEXT NOT NULL DEFAULT '',
  from_name  TEXT NOT NULL DEFAULT '',
  start_s    INTEGER,
  stop_s     INTEGER
);
CREATE TABLE autoreply_sent (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  sender     TEXT NOT NULL,
  sent_at    INTEGER NOT NULL,
  PRIMARY KEY (account_id, sender)
);
CREATE TABLE forwards (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  address    TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, address)
);
CREATE TABLE autoclean (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  trash_days INTEGER NOT NULL DEFAULT 0,
  junk_days  INTEGER NOT NULL DEFAULT 0,
  last_at    INTEGER,
  last_trash INTEGER NOT NULL DEFAULT 0,
  last_junk  INTEGER NOT NULL DEFAULT 0
);
)SQL",
      // The user's WebDAV file store; the password sealed with the server key.
      R"SQL(
CREATE TABLE webdav_connections (
  account_id      TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  url             TEXT NOT NULL,
  username        TEXT NOT NULL,
  password_sealed TEXT NOT NULL
);
)SQL",
      // 17: delivery tracking: each recipient of sent mail, the outbound queue's state, the seen
      // marks of the alerts, brand logos.
      R"SQL(
CREATE TABLE delivery_recipients (
  id          INTEGER PRIMARY KEY,
  account_id  TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  message_id  TEXT NOT NULL,
  subject     TEXT NOT NULL DEFAULT '',
  sent_pk     INTEGER,               -- messages.id of the copy in Sent
  outbound_id INTEGER,               -- outbound.id while the message leaves this server
  address     TEXT NOT NULL,
  status      TEXT NOT NULL,         -- pending, sending, deferred, delivered, bounced, quarantined, internal
  category    TEXT,
  reason      TEXT,
  attempts    INTEGER NOT NULL DEFAULT 0,
  warned      INTEGER NOT NULL DEFAULT 0,
  next_at     INTEGER NOT NULL,
  sent_at     INTEGER NOT NULL,
  updated_at  INTEGER NOT NULL,
  read_at     INTEGER
);
CREATE INDEX delivery_recipients_queue ON delivery_recipients(status, next_at);
CREATE INDEX delivery_recipients_sent ON delivery_recipients(sent_pk);
CREATE INDEX delivery_recipients_message ON delivery_recipients(account_id, message_id);
CREATE INDEX delivery_recipients_address ON delivery_recipients(account_id, address, sent_at);
CREATE TABLE delivery_seen (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  failed_at  INTEGER NOT NULL DEFAULT 0,
  read_at    INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE brand_logos (
  domain TEXT PRIMARY KEY,
  hex    TEXT NOT NULL UNIQUE,
  svg    BLOB NOT NULL
);
)SQL",
      // The known-bad link hosts are one list (link_check.hosts): the classifier's own list
      // (bad_link_domains, the defaults below while unset) joins the link check's.
      R"SQL(
INSERT INTO settings(key, value)
  SELECT 'bad_link_domains', '["phish.example","malware.example","kotu-baglanti.example"]'
  WHERE NOT EXISTS (SELECT 1 FROM settings WHERE key = 'bad_link_domains')
    AND EXISTS (SELECT 1 FROM settings WHERE key = 'link_check.hosts');
INSERT INTO settings(key, value)
  SELECT 'link_check.hosts', '[]' WHERE EXISTS (SELECT 1 FROM settings WHERE key = 'bad_link_domains')
    AND NOT EXISTS (SELECT 1 FROM settings WHERE key = 'link_check.hosts' AND json_valid(value) AND json_type(value) = 'array');
UPDATE settings SET value = (
  SELECT json_group_array(json(v)) FROM (
    SELECT e.value AS v FROM json_each(settings.value) e
    UNION ALL
    SELECT json_object('host', d.value) FROM settings b, json_each(b.value) d
      WHERE b.key = 'bad_link_domains' AND d.type = 'text'))
  WHERE key = 'link_check.hosts' AND json_valid(value) AND json_type(value) = 'array'
    AND EXISTS (SELECT 1 FROM settings WHERE key = 'bad_link_domains' AND json_valid(value));
DELETE FROM settings WHERE key = 'bad_link_domains';
)SQL",
      // 20: sign-in records of each account (the side bar's recent sign-ins), started from the device
      // sessions that hold an account now.
      R"SQL(
CREATE TABLE sign_ins (
  id          INTEGER PRIMARY KEY,
  account_id  TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  session_id  TEXT NOT NULL DEFAULT '',
  platform    TEXT NOT NULL DEFAULT '',
  device_name TEXT NOT NULL DEFAULT '',
  ip          TEXT NOT NULL DEFAULT '',
  at          INTEGER NOT NULL
);
CREATE INDEX sign_ins_by_account ON sign_ins(account_id, at);
INSERT INTO sign_ins(account_id, session_id, platform, device_name, ip, at)
  SELECT a.account_id, d.id, d.platform, d.device_name, d.last_ip, a.added_at
  FROM device_accounts a JOIN device_sessions d ON d.id = a.session_id;
)SQL",
  };
  return s;
}
}  // namespace

// Derived from the list, so appending a step raises it with no second number to keep up to date.
// It does not touch the database. The cast keeps the comparisons in migrate between signed ints.
int latest_schema_version() { return static_cast<int>(steps().size()); }

// Brings the database from its recorded version to the newest one, one transaction per step. A new
// database reports 0 and runs steps 1 to 5; one at version 3 runs only 4 and 5; one at 5 runs
// nothing, so calling this on each start is cheap. If step 4 fails, its changes roll back, the
// exception leaves the loop, and the database stays usable at version 3 for the next call to
// resume from. The tables need this to have run before other code queries them.
void migrate(Db& db) {
  // This read also creates the schema_version table when it is absent, which the INSERT below
  // depends on. An empty table gives 0 through COALESCE, so have is never NULL.
  int have = db.schema_version();
  // Without this test a database at version 6 would simply skip the loop, and code that knows only
  // five versions would go on to use tables whose layout it has no knowledge of. Stopping here
  // leaves the data as it was.
  if (have > latest_schema_version())
    throw DbError("the database was written by a newer orvane-server (schema " +
                      std::to_string(have) + ")",
                  SQLITE_ERROR);
  // Starts one past the recorded version, so v is at least 1 and the index v - 1 below stays
  // within the list. Steps already recorded are not run again, which matters because they use
  // plain CREATE TABLE and would fail on a table that exists.
  for (int v = have + 1; v <= latest_schema_version(); ++v) {
    db.write([&](Conn& c) {
      // Runs the statements of the step in order and stops at the first error. Step 3 relies on
      // that order: it adds sort_from with an empty default, which SQLite demands for a new NOT
      // NULL column, then fills it for existing rows. A from_name of 'Shop News' gives 'shop
      // news', and an empty from_name falls back to from_addr. It also drops
      // messages_by_folder_date before creating an index of the same name with other columns.
      c.exec(steps()[static_cast<size_t>(v - 1)]);
      // Adds a row instead of updating one, so the table ends up with one row per applied step and
      // schema_version() takes the maximum. After step 5 on a new database it holds 1, 2, 3, 4 and
      // 5. The number is built into the text because exec has no bindings.
      c.exec("INSERT INTO schema_version(version) VALUES (" + std::to_string(v) + ")");
    });
  }
}

}  // namespace ov
