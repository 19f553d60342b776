#include "mail/detail.h"

#include "mail/labels.h"
#include "util/clock.h"

#include <ctime>
#include <set>

#include "calendar/events.h"
#include "calendar/invite.h"
#include "delivery/reports.h"
#include "mail/html_bounds.h"
#include "mail/mailbox.h"
#include "mail/mime.h"
#include "mail/sanitize.h"
#include "util/crypto.h"
#include "util/text.h"
#include "util/json_limits.h"

namespace ov {

namespace {

// 10 << 20 is 10485760 bytes; a message of exactly that size is not yet reported as large.
constexpr int64_t kLargeMessageBytes = 10LL << 20;
// 5 << 20 is 5242880 bytes. Base64 adds a third, so the largest embedded image puts about 7
// million characters into the HTML.
constexpr size_t kMaxInlineImageBytes = 5u << 20;

json opt(Stmt& s, int col) { return s.is_null(col) ? json(nullptr) : json(s.text(col)); }

// SVG is not on the list, as it can carry script and markup of its own. The type is compared as
// stored, so upper-case spellings do not match.
bool displayable_image(const std::string& type) {
  return type == "image/png" || type == "image/jpeg" || type == "image/jpg" || type == "image/gif" ||
         type == "image/webp" || type == "image/bmp";
}

// Parts that are whole messages (a forward as attachment, the entries of a digest).
bool is_message_type(const std::string& type) {
  return type == "message/rfc822" || type == "message/global" || type == "message/news";
}

// Lets a Content-ID header value and a cid: reference be compared in one form: "<img1@x>" and
// "img1@x" both give "img1@x". The size check keeps front() and back() off an empty string.
std::string strip_brackets(std::string s) {
  s = trim(s);
  if (s.size() >= 2 && s.front() == '<' && s.back() == '>') s = s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

std::optional<json> message_detail(Conn& c, const Folder& f, int64_t uid) {
  auto s = c.prepare(
      "SELECT id, message_id, in_reply_to, refs, subject, date_ms, from_name, from_addr, to_json, cc_json, bcc_json, "
      "reply_to_json, seen, flagged, answered, draft, COALESCE(b.text_body, ''), COALESCE(b.html_body, ''), size, "
      "priority, read_receipt_to, mdn_sent, list_unsubscribe, list_id, thread_id "
      "FROM messages LEFT JOIN message_bodies b ON b.message_pk = messages.id WHERE folder_id = ? AND uid = ?");
  s.args(f.id, uid);
  if (!s.step()) return std::nullopt;
  int64_t pk = s.i64(0);

  struct Part {
    int64_t index, size;
    std::string filename, type, cid;
    bool is_inline;
  };
  std::vector<Part> parts;
  {
    auto a = c.prepare("SELECT idx, filename, content_type, size, content_id, inline FROM attachments "
                       "WHERE message_pk = ? ORDER BY idx LIMIT 10000");
    a.args(pk);
    while (a.step())
      parts.push_back({a.i64(0), a.i64(3), a.text(1), a.text(2), a.is_null(4) ? "" : strip_brackets(a.text(4)),
                       a.i64(5) != 0});
  }
  std::optional<std::string> raw;
  std::set<int64_t> used;
  CidResolver cid = [&](const std::string& id) -> std::optional<std::string> {
    for (auto& p : parts) {
      if (p.cid.empty() || p.cid != strip_brackets(id)) continue;
      if (!displayable_image(p.type) || static_cast<size_t>(p.size) > kMaxInlineImageBytes) return std::nullopt;
      if (!raw) raw = message_raw(c, f, uid).value_or("");
      auto content = attachment_content(*raw, static_cast<size_t>(p.index));
      if (!content) return std::nullopt;
      used.insert(p.index);
      return "data:" + p.type + ";base64," + base64_encode(content->bytes);
    }
    return std::nullopt;
  };
  // One budget for every body this answer sanitises, attached messages included.
  HtmlBudget budget;
  SanitizedHtml clean = sanitize_html(s.text(17), cid, &budget);
  std::string text = s.text(16);
  // HTML too large or too tangled to show whole is shown as its text when there is no other.
  if (clean.cut && clean.html.empty() && text.empty()) text = html_to_text(s.text(17));
  bool remote = clean.has_remote_content;

  json attached = json::array();
  bool has_message = false;
  for (auto& p : parts) has_message = has_message || is_message_type(p.type);
  if (has_message) {
    if (!raw) raw = message_raw(c, f, uid).value_or("");
    if (auto parsed = parse_message(*raw)) {
      for (auto& e : parsed->embedded) {
        SanitizedHtml h = sanitize_html(e.html, {}, &budget);
        remote = remote || h.has_remote_content;
        std::string etext = e.text.empty() && h.cut && h.html.empty() ? html_to_text(e.html) : e.text;
        json m = {{"index", e.attachment},
                  {"depth", e.depth},
                  {"subject", e.subject},
                  {"from", nullptr},
                  {"to", to_json(e.to)},
                  {"cc", to_json(e.cc)},
                  {"date", e.date_ms ? json(iso_time(*e.date_ms)) : json(nullptr)},
                  {"html", h.html},
                  {"text", etext},
                  {"bodyCut", h.cut}};
        if (!e.from.empty()) m["from"] = {{"name", e.from.front().name}, {"address", e.from.front().address}};
        attached.push_back(std::move(m));
      }
    }
  }

  json atts = json::array();
  for (auto& p : parts) {
    if (p.is_inline && used.count(p.index)) continue;
    atts.push_back({{"index", p.index}, {"filename", p.filename}, {"contentType", p.type}, {"size", p.size}});
  }
  json d = {{"uid", uid},
            {"folder", f.path},
            {"messageId", s.text(1)},
            {"inReplyTo", s.text(2)},
            {"references", stored_array(s.text(3))},
            {"threadId", s.text(24)},
            {"subject", s.text(4)},
            {"date", iso_time(s.i64(5))},
            {"from", nullptr},
            {"to", stored_array(s.text(8))},
            {"cc", stored_array(s.text(9))},
            {"bcc", stored_array(s.text(10))},
            {"replyTo", stored_array(s.text(11))},
            {"seen", s.i64(12) != 0},
            {"flagged", s.i64(13) != 0},
            {"answered", s.i64(14) != 0},
            {"draft", s.i64(15) != 0},
            {"labels", labels_of(c, pk)},
            {"html", clean.html},
            {"text", text},
            {"bodyCut", clean.cut},
            {"hasRemoteContent", remote},
            {"attachments", atts},
            {"attachedMessages", attached},
            {"size", s.i64(18)},
            {"large", s.i64(18) > kLargeMessageBytes},
            {"invite", nullptr},
            {"deliveryReport", nullptr},
            {"smime", nullptr},
            {"readReceiptTo", opt(s, 20)},
            {"mdnSent", s.i64(21) != 0},
            {"listUnsubscribe", opt(s, 22)},
            {"listId", opt(s, 23)}};
  if (!s.text(7).empty()) d["from"] = {{"name", s.text(6)}, {"address", s.text(7)}};
  if (!s.is_null(19)) d["priority"] = s.text(19);
  // A delivery status notification: its report part (or a mail system's sender) says so.
  bool report = false;
  for (auto& p : parts) report = report || p.type == "message/delivery-status" || p.type == "message/global-delivery-status";
  std::string from_local = lower_ascii(s.text(7).substr(0, s.text(7).find('@')));
  if (report || from_local == "mailer-daemon" || from_local == "postmaster") {
    if (!raw) raw = message_raw(c, f, uid).value_or("");
    if (auto r = parse_delivery_report(*raw)) d["deliveryReport"] = *r;
  }
  if (auto ics = message_calendar_text(c, f, uid))
    if (auto inv = parse_invite(*ics)) {
      d["invite"] = invite_json(*inv);
      if (auto mine = remembered_reply(c, f.account_id, inv->uid)) d["invite"]["myReply"] = *mine;
    }
  return d;
}

std::optional<json> message_thread(Conn& c, const Folder& f, int64_t uid) {
  auto m = c.prepare("SELECT id, account_id, thread_id FROM messages WHERE folder_id = ? AND uid = ?");
  m.args(f.id, uid);
  if (!m.step()) return std::nullopt;
  int64_t pk = m.i64(0);
  json out = json::array();
  // The conversation spans the account's folders. Trash and junk are left out, except for the
  // message that was asked about, which the test on m.id brings back.
  auto s = c.prepare(
      "SELECT m.uid, f.path, m.from_name, m.from_addr, m.preview, m.date_ms FROM messages m "
      "JOIN folders f ON f.id = m.folder_id WHERE m.account_id = ? AND m.thread_id = ? "
      "AND (f.role IS NULL OR f.role NOT IN ('trash', 'junk') OR m.id = ?) ORDER BY m.date_ms, m.id LIMIT 200");
  s.args(m.text(1), m.text(2), pk);
  while (s.step()) {
    json e = {{"uid", s.i64(0)}, {"folder", s.text(1)}, {"from", nullptr}, {"preview", s.text(4)},
              {"date", iso_time(s.i64(5))}};
    if (!s.text(3).empty()) e["from"] = {{"name", s.text(2)}, {"address", s.text(3)}};
    out.push_back(std::move(e));
  }
  return out;
}

// nullopt means either that the uid is not in the folder or that no source is stored for it; the
// caller cannot tell the two apart.
std::optional<std::string> message_raw(Conn& c, const Folder& f, int64_t uid) {
  auto s = c.prepare("SELECT r.raw FROM messages m JOIN message_raw r ON r.message_pk = m.id "
                     "WHERE m.folder_id = ? AND m.uid = ?");
  s.args(f.id, uid);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

std::optional<std::string> message_calendar_text(Conn& c, const Folder& f, int64_t uid) {
  auto s = c.prepare("SELECT a.idx FROM attachments a JOIN messages m ON m.id = a.message_pk "
                     "WHERE m.folder_id = ? AND m.uid = ? AND a.size <= ? AND (a.content_type IN "
                     "('text/calendar', 'application/ics') OR lower(a.filename) LIKE '%.ics') ORDER BY a.idx LIMIT 1");
  s.args(f.id, uid, static_cast<int64_t>(kMaxCalendarBytes));
  if (!s.step()) return std::nullopt;
  auto raw = message_raw(c, f, uid);
  auto part = raw ? attachment_content(*raw, static_cast<size_t>(s.i64(0))) : std::nullopt;
  if (!part) return std::nullopt;
  return std::move(part->bytes);
}

// The report has a text part for people, in Turkish and English, and a part with fields for
// programs. The original message id is expected without angle brackets; an empty one leaves out
// In-Reply-To, References and Original-Message-ID.
std::string build_read_receipt(const ReceiptInput& in) {
  // The text part quotes a subject chosen by someone else, so 16 random characters keep the
  // boundary from turning up in it by chance.
  std::string boundary = "=_orvane_mdn_" + random_alnum(16);
  std::string from = in.from_name.empty() ? in.from_address : encode_header_text(in.from_name) + " <" + in.from_address + ">";
  std::string orig_id = in.original_message_id.empty() ? "" : "<" + in.original_message_id + ">";
  std::string subject = "Okundu: " + in.original_subject;
  std::string r;
  r += "From: " + from + "\r\n";
  r += "To: <" + in.to + ">\r\n";
  r += "Subject: " + encode_header_text(subject) + "\r\n";
  r += "Date: " + rfc5322_date(in.now_ms) + "\r\n";
  r += "Message-ID: <" + random_alnum(24) + "@" + domain_of(in.from_address) + ">\r\n";
  if (!orig_id.empty()) r += "In-Reply-To: " + orig_id + "\r\nReferences: " + orig_id + "\r\n";
  // Auto-Submitted tells automatic responders not to answer, which helps to prevent mail loops.
  r += "Auto-Submitted: auto-replied\r\nMIME-Version: 1.0\r\n";
  r += "Content-Type: multipart/report; report-type=disposition-notification;\r\n\tboundary=\"" + boundary + "\"\r\n\r\n";
  r += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
  r += "\"" + in.original_subject + "\" konulu postanız " + rfc5322_date(in.now_ms) + " tarihinde görüntülendi.\r\n";
  r += "Your message \"" + in.original_subject + "\" was displayed on " + rfc5322_date(in.now_ms) + ".\r\n\r\n";
  r += "--" + boundary + "\r\nContent-Type: message/disposition-notification\r\n\r\n";
  r += "Reporting-UA: orvane-server; Orvane\r\n";
  r += "Final-Recipient: rfc822; " + in.from_address + "\r\n";
  if (!orig_id.empty()) r += "Original-Message-ID: " + orig_id + "\r\n";
  r += "Disposition: manual-action/MDN-sent-manually; displayed\r\n\r\n";
  r += "--" + boundary + "--\r\n";
  return r;
}

}  // namespace ov
