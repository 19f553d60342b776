#include "mail/mime.h"

#include <gmime/gmime.h>

#include <cstring>
#include <mutex>

#include "mail/category.h"
#include "mail/mime_bounds.h"
#include "mail/sanitize.h"
#include "util/text.h"

namespace ov {

nlohmann::json to_json(const std::vector<MailAddress>& v) {
  auto a = nlohmann::json::array();
  for (auto& m : v) a.push_back({{"name", m.name}, {"address", m.address}});
  return a;
}

namespace {

std::once_flag g_init;
// Written once inside mime_init and only read afterwards. parse_refs and parse_raw use it without
// a check, so their callers run mime_init first.
GMimeParserOptions* g_opts = nullptr;

// Takes over one GObject reference and drops it at scope exit, so the early returns of the parsing
// functions need no cleanup. Copying is deleted because two holders would unref the same object
// twice.
template <class T>
struct GPtr {
  T* p;
  explicit GPtr(T* x) : p(x) {}
  ~GPtr() {
    if (p) g_object_unref(p);
  }
  GPtr(const GPtr&) = delete;
};

// Callers compare the result with lower-case literals, so "Text/HTML" has to come back as
// "text/html". A part with no content type counts as text/plain, the MIME default.
std::string lower_type(GMimeObject* o) {
  GMimeContentType* ct = g_mime_object_get_content_type(o);
  if (!ct) return "text/plain";
  const char* t = g_mime_content_type_get_media_type(ct);
  const char* s = g_mime_content_type_get_media_subtype(ct);
  return lower_ascii(std::string(t ? t : "application") + "/" + (s ? s : "octet-stream"));
}

// The type a reader should go by: a bare "text" (no subtype, which GMime reads as
// application/octet-stream) is plain text.
std::string effective_type(GMimeObject* o) {
  std::string t = lower_type(o);
  if (t != "application/octet-stream" || !GMIME_IS_PART(o)) return t;
  const char* h = g_mime_object_get_header(o, "Content-Type");
  if (!h) return t;
  std::string v = lower_ascii(trim(std::string(h).substr(0, std::string(h).find(';'))));
  return v == "text" ? "text/plain" : t;
}

// Text parts shown as the body: plain text and, as RFC 2046 asks of unknown text subtypes,
// those too; not the text formats that are data or have readers of their own.
bool is_plain_text(const std::string& type) {
  if (type == "text/plain") return true;
  if (type.rfind("text/", 0) != 0) return false;
  static const char* data[] = {"text/html", "text/calendar", "text/vcard", "text/x-vcard", "text/directory",
                               "text/x-vcalendar", "text/csv", "text/tab-separated-values", "text/xml",
                               "text/rtf", "text/richtext", "text/enriched", "text/rfc822-headers"};
  for (auto* d : data)
    if (type == d) return false;
  return true;
}

// Decoded (transfer encoding removed) bytes of a leaf part.
std::string part_bytes(GMimePart* part) {
  GMimeDataWrapper* dw = g_mime_part_get_content(part);
  if (!dw) return {};
  GByteArray* arr = g_byte_array_new();
  GMimeStream* mem = g_mime_stream_mem_new_with_byte_array(arr);
  // The stream must not own the array: it is unreferenced before the bytes are copied out, and the
  // array is freed separately after that.
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(mem), FALSE);
  g_mime_data_wrapper_write_to_stream(dw, mem);
  g_object_unref(mem);
  std::string out(reinterpret_cast<const char*>(arr->data), arr->len);
  g_byte_array_free(arr, TRUE);
  return out;
}

// Writes the decoded content to a null stream, which only counts, so a large attachment is
// measured without holding a decoded copy in memory. The result is the decoded size, not the
// base64 length.
size_t part_size(GMimePart* part) {
  GMimeDataWrapper* dw = g_mime_part_get_content(part);
  if (!dw) return 0;
  GMimeStream* null = g_mime_stream_null_new();
  g_mime_data_wrapper_write_to_stream(dw, null);
  size_t n = GMIME_STREAM_NULL(null)->written;
  g_object_unref(null);
  return n;
}

// Tries the declared charset first, then guesses. An unknown charset name and bytes that are
// invalid in the declared charset both make g_convert return null, and both fall through to the
// guess. With no charset, the single byte 0xFE is not valid UTF-8, so it is read as Windows-1254
// and becomes "ş".
std::string convert_charset(const std::string& bytes, const char* charset) {
  if (charset && *charset) {
    const char* name = g_mime_charset_iconv_name(charset);
    gsize written = 0;
    GError* err = nullptr;
    gchar* out = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", name, nullptr,
                           &written, &err);
    if (out) {
      std::string s(out, written);
      g_free(out);
      return sanitize_utf8(s);
    }
    if (err) g_error_free(err);
  }
  // No usable charset: UTF-8 when it is valid, else the Turkish Windows code page, which
  // also covers plain Latin-1 text.
  if (is_valid_utf8(bytes)) return bytes;
  gsize written = 0;
  gchar* out = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", "WINDOWS-1254",
                         nullptr, &written, nullptr);
  if (out) {
    std::string s(out, written);
    g_free(out);
    return sanitize_utf8(s);
  }
  // Reached when the bytes contain values that the code page does not define either.
  return sanitize_utf8(bytes);
}

std::string part_text(GMimePart* part) {
  return convert_charset(part_bytes(part),
                         g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset"));
}

// The two lookups after the first matter for attached messages, which are not a GMimePart and so
// skip the first one. An empty result means unnamed, and visit relies on that to tell body text
// from a text file.
std::string part_filename(GMimeObject* o) {
  const char* f = nullptr;
  if (GMIME_IS_PART(o)) f = g_mime_part_get_filename(GMIME_PART(o));
  if (!f) f = g_mime_object_get_content_disposition_parameter(o, "filename");
  if (!f) f = g_mime_object_get_content_type_parameter(o, "name");
  return f ? sanitize_utf8(f) : std::string();
}

bool disposition_is_attachment(GMimeObject* o) {
  GMimeContentDisposition* d = g_mime_object_get_content_disposition(o);
  return d && g_mime_content_disposition_is_attachment(d);
}

void add_addresses(InternetAddressList* list, std::vector<MailAddress>& out, int depth = 0);

struct Walk {
  ParsedMessage* out = nullptr;  // null when only looking for one attachment
  size_t want = SIZE_MAX;
  GMimeObject* found = nullptr;
  std::vector<GMimeObject*>* every = nullptr;  // when collecting all attachment parts
  size_t index = 0;
  // Where attached messages are read into (null: not read), and how deep this walk is.
  std::vector<EmbeddedMessage>* embedded = nullptr;
  int level = 0;
  size_t outer_attachment = 0;  // inside an attached message: the outer attachment holding it

  // The headers and body of an attached message, and the messages attached to it in turn.
  void embed(GMimeMessage* m, size_t attachment_index) {
    if (!embedded || !m || level >= kMaxEmbeddedDepth || embedded->size() >= kMaxEmbeddedMessages) return;
    size_t slot = embedded->size();
    EmbeddedMessage e;
    e.attachment = level == 0 ? attachment_index : outer_attachment;
    e.depth = level + 1;
    if (const char* subj = g_mime_message_get_subject(m)) e.subject = sanitize_utf8(subj);
    add_addresses(g_mime_message_get_from(m), e.from);
    add_addresses(g_mime_message_get_to(m), e.to);
    add_addresses(g_mime_message_get_cc(m), e.cc);
    if (GDateTime* d = g_mime_message_get_date(m)) e.date_ms = g_date_time_to_unix(d) * 1000;
    embedded->push_back(std::move(e));
    ParsedMessage body;
    Walk inner;
    inner.out = &body;
    inner.embedded = embedded;
    inner.level = level + 1;
    inner.outer_attachment = level == 0 ? attachment_index : outer_attachment;
    if (GMimeObject* part = g_mime_message_get_mime_part(m)) inner.visit(part, true);
    inner.finish();
    (*embedded)[slot].text = std::move(body.text);
    (*embedded)[slot].html = std::move(body.html);
  }

  void attachment(GMimeObject* o, bool is_inline) {
    size_t i = index++;
    if (i == want) found = o;
    if (every) every->push_back(o);
    if (!out) return;
    MimeAttachment a;
    a.content_type = lower_type(o);
    a.filename = part_filename(o);
    GMimeMessage* embedded_message = nullptr;
    if (GMIME_IS_MESSAGE_PART(o)) {
      GMimeMessage* m = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o));
      embedded_message = m;
      if (a.filename.empty()) {
        const char* subj = m ? g_mime_message_get_subject(m) : nullptr;
        a.filename = std::string(subj && *subj ? subj : "ileti") + ".eml";
      }
      GMimeStream* null = g_mime_stream_null_new();
      if (m) g_mime_object_write_to_stream(GMIME_OBJECT(m), nullptr, null);
      a.size = GMIME_STREAM_NULL(null)->written;
      g_object_unref(null);
    } else if (GMIME_IS_PART(o)) {
      a.size = part_size(GMIME_PART(o));
      const char* cid = g_mime_part_get_content_id(GMIME_PART(o));
      if (cid) a.content_id = cid;
    }
    a.is_inline = is_inline;
    out->attachments.push_back(std::move(a));
    if (embedded_message) embed(embedded_message, i);
  }

  void body_text(GMimeObject* o, bool html, bool as_alternative = false) {
    if (!out) return;
    add_body(part_text(GMIME_PART(o)), html, as_alternative);
  }
  // as_alternative: a plain text whose HTML form is in the body too.
  void add_body(const std::string& t, bool html, bool as_alternative = false) {
    std::string& dst = html ? out->html : out->text;
    if (!dst.empty()) dst += html ? "\n<hr>\n" : "\n\n";
    dst += t;
    if (html || !as_alternative) {
      if (!in_order.empty()) in_order += "\n<hr>\n";
      in_order += html ? t : "<pre>" + escape_html(t) + "</pre>";
      loose_text = loose_text || !html;
    }
  }
  // Text parts next to HTML parts (not forms of the same content) would be hidden behind the
  // HTML: the HTML body then holds every part in its order.
  void finish() {
    if (out && loose_text && !out->html.empty()) out->html = in_order;
  }
  std::string in_order;
  bool loose_text = false;

  // in_body: whether a text part here may still become the body.
  void visit(GMimeObject* o, bool in_body) {
    if (GMIME_IS_MULTIPART(o)) {
      GMimeMultipart* mp = GMIME_MULTIPART(o);
      std::string type = lower_type(o);
      int n = g_mime_multipart_get_count(mp);
      if (n == 0) {
        // No part found (a boundary missing or misspelt): the text before it is all there is.
        const char* pro = g_mime_multipart_get_prologue(mp);
        if (in_body && out && pro && *pro) add_body(convert_charset(pro, nullptr), false);
        return;
      }
      if (type == "multipart/alternative") {
        // The richest form of each kind: the last text/plain and the last text/html.
        GMimeObject *plain = nullptr, *html = nullptr;
        std::vector<GMimeObject*> others;
        for (int i = 0; i < n; ++i) {
          GMimeObject* c = g_mime_multipart_get_part(mp, i);
          std::string ct = effective_type(c);
          if (GMIME_IS_PART(c) && ct == "text/plain" && !disposition_is_attachment(c)) plain = c;
          else if (GMIME_IS_PART(c) && ct == "text/html" && !disposition_is_attachment(c)) html = c;
          else others.push_back(c);
        }
        bool take = in_body && out && out->text.empty() && out->html.empty();
        if (plain) take ? body_text(plain, false, html != nullptr) : attachment(plain, false);
        if (html) take ? body_text(html, true) : attachment(html, false);
        for (auto* c : others) visit(c, take && !html);
        return;
      }
      if (type == "multipart/related") {
        // The first part (or the one named by start) is the body; the rest are its resources.
        for (int i = 0; i < n; ++i) {
          GMimeObject* c = g_mime_multipart_get_part(mp, i);
          if (i == 0) visit(c, in_body);
          else if (GMIME_IS_PART(c)) attachment(c, true);
          else visit(c, false);
        }
        return;
      }
      for (int i = 0; i < n; ++i) visit(g_mime_multipart_get_part(mp, i), in_body);
      return;
    }
    if (GMIME_IS_MESSAGE_PART(o)) {
      attachment(o, false);
      return;
    }
    if (!GMIME_IS_PART(o)) return;
    std::string type = effective_type(o);
    bool html = type == "text/html";
    if ((html || is_plain_text(type)) && in_body && !disposition_is_attachment(o)) {
      body_text(o, html);
      // A text part sent inline under a file name is shown, and can be saved under that name.
      if (!part_filename(o).empty()) attachment(o, false);
      return;
    }
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(o);
    bool is_inline = d && !g_mime_content_disposition_is_attachment(d) &&
                     g_mime_part_get_content_id(GMIME_PART(o)) != nullptr;
    attachment(o, is_inline);
  }
};

void add_addresses(InternetAddressList* list, std::vector<MailAddress>& out, int depth) {
  if (!list) return;
  int n = internet_address_list_length(list);
  for (int i = 0; i < n && out.size() < kMaxAddressesPerHeader; ++i) {
    InternetAddress* ia = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_GROUP(ia)) {
      if (depth == 0) add_addresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)), out, 1);
      continue;
    }
    if (!INTERNET_ADDRESS_IS_MAILBOX(ia)) continue;
    const char* addr = internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(ia));
    if (!addr || !*addr) addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
    const char* name = internet_address_get_name(ia);
    MailAddress m{name ? sanitize_utf8(name) : std::string(), addr ? sanitize_utf8(addr) : std::string()};
    if (!m.address.empty()) out.push_back(std::move(m));
  }
}

std::vector<std::string> parse_refs(const char* text) {
  std::vector<std::string> out;
  if (!text) return out;
  GMimeReferences* refs = g_mime_references_parse(g_opts, text);
  if (!refs) return out;
  int n = g_mime_references_length(refs);
  for (int i = 0; i < n; ++i) {
    // The first names the thread's root; of the rest the nearest parents matter.
    if (i > 0 && static_cast<size_t>(n - i) >= kMaxReferences) continue;
    out.push_back(g_mime_references_get_message_id(refs, i));
  }
  g_mime_references_free(refs);
  return out;
}

// An absent header gives nullopt while a present but empty one gives "", and the fallbacks in
// parse_message depend on that difference.
std::optional<std::string> header(GMimeObject* o, const char* name) {
  const char* v = g_mime_object_get_header(o, name);
  if (!v) return std::nullopt;
  return trim(sanitize_utf8(v));
}

GMimeMessage* parse_raw(std::string_view raw) {
  auto guarded = mime_guard(raw);
  if (guarded) raw = *guarded;
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  g_object_unref(stream);
  GMimeMessage* msg = g_mime_parser_construct_message(parser, g_opts);
  g_object_unref(parser);
  return msg;
}

}  // namespace

void mime_init() {
  std::call_once(g_init, [] {
    g_mime_init();
    g_opts = g_mime_parser_options_new();
    // Charsets to try for header bytes that declare none. The list must end with nullptr.
    static const char* fallback[] = {"UTF-8", "WINDOWS-1254", "ISO-8859-9", nullptr};
    g_mime_parser_options_set_fallback_charsets(g_opts, fallback);
    g_mime_parser_options_set_rfc2047_compliance_mode(g_opts, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_address_compliance_mode(g_opts, GMIME_RFC_COMPLIANCE_LOOSE);
  });
}

std::optional<ParsedMessage> parse_message(std::string_view raw) {
  mime_init();
  if (raw.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
  GPtr<GMimeMessage> msg(parse_raw(raw));
  if (!msg.p) return std::nullopt;
  GMimeObject* mo = GMIME_OBJECT(msg.p);

  ParsedMessage p;
  if (const char* s = g_mime_message_get_subject(msg.p)) p.subject = sanitize_utf8(s);
  add_addresses(g_mime_message_get_from(msg.p), p.from);
  add_addresses(g_mime_message_get_to(msg.p), p.to);
  add_addresses(g_mime_message_get_cc(msg.p), p.cc);
  add_addresses(g_mime_message_get_bcc(msg.p), p.bcc);
  add_addresses(g_mime_message_get_reply_to(msg.p), p.reply_to);
  if (const char* id = g_mime_message_get_message_id(msg.p)) p.message_id = sanitize_utf8(id);
  auto irt = parse_refs(g_mime_object_get_header(mo, "In-Reply-To"));
  if (!irt.empty()) p.in_reply_to = irt.front();
  p.references = parse_refs(g_mime_object_get_header(mo, "References"));
  if (GDateTime* d = g_mime_message_get_date(msg.p)) p.date_ms = g_date_time_to_unix(d) * 1000;

  p.list_unsubscribe = header(mo, "List-Unsubscribe");
  p.list_id = header(mo, "List-Id");
  p.read_receipt_to = header(mo, "Disposition-Notification-To");
  if (p.read_receipt_to) {
    std::vector<MailAddress> rr;
    InternetAddressList* l = internet_address_list_parse(g_opts, p.read_receipt_to->c_str());
    if (l) {
      add_addresses(l, rr);
      g_object_unref(l);
    }
    p.read_receipt_to = rr.empty() ? std::nullopt : std::optional<std::string>(rr.front().address);
  }
  auto prio = lower_ascii(header(mo, "X-Priority").value_or(""));
  auto imp = lower_ascii(header(mo, "Importance").value_or(header(mo, "Priority").value_or("")));
  if (!prio.empty() && (prio[0] == '1' || prio[0] == '2')) p.priority = "high";
  else if (!prio.empty() && (prio[0] == '4' || prio[0] == '5')) p.priority = "low";
  else if (imp == "high" || imp == "urgent") p.priority = "high";
  else if (imp == "low" || imp == "non-urgent") p.priority = "low";
  CategoryInput ci;
  ci.from_address = p.from.empty() ? std::string() : p.from.front().address;
  ci.list_id = p.list_id;
  ci.list_unsubscribe = p.list_unsubscribe;
  ci.precedence = lower_ascii(header(mo, "Precedence").value_or(""));
  ci.auto_submitted = lower_ascii(header(mo, "Auto-Submitted").value_or(""));
  p.category = classify_category(ci);

  Walk w;
  w.out = &p;
  w.embedded = &p.embedded;
  if (GMimeObject* body = g_mime_message_get_mime_part(msg.p)) w.visit(body, true);
  w.finish();
  return p;
}

namespace {

AttachmentContent content_of(GMimeObject* o, const MimeAttachment& a) {
  AttachmentContent out{a.filename, a.content_type, {}};
  if (GMIME_IS_PART(o)) {
    out.bytes = part_bytes(GMIME_PART(o));
  } else if (GMIME_IS_MESSAGE_PART(o)) {
    GMimeMessage* m = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o));
    if (m) {
      char* s = g_mime_object_to_string(GMIME_OBJECT(m), nullptr);
      out.bytes = s ? s : "";
      g_free(s);
    }
  }
  return out;
}

}  // namespace

std::optional<AttachmentContent> attachment_content(std::string_view raw, size_t index) {
  mime_init();
  GPtr<GMimeMessage> msg(parse_raw(raw));
  if (!msg.p) return std::nullopt;
  ParsedMessage scratch;
  Walk w;
  w.out = &scratch;
  w.want = index;
  if (GMimeObject* body = g_mime_message_get_mime_part(msg.p)) w.visit(body, true);
  if (!w.found || index >= scratch.attachments.size()) return std::nullopt;
  return content_of(w.found, scratch.attachments[index]);
}

std::vector<AttachmentContent> attachment_contents(std::string_view raw) {
  mime_init();
  GPtr<GMimeMessage> msg(parse_raw(raw));
  if (!msg.p) return {};
  ParsedMessage scratch;
  std::vector<GMimeObject*> parts;
  Walk w;
  w.out = &scratch;
  w.every = &parts;
  if (GMimeObject* body = g_mime_message_get_mime_part(msg.p)) w.visit(body, true);
  std::vector<AttachmentContent> out;
  for (size_t i = 0; i < parts.size() && i < scratch.attachments.size(); ++i)
    out.push_back(content_of(parts[i], scratch.attachments[i]));
  return out;
}

std::string html_to_text(std::string_view html) {
  std::string out;
  out.reserve(html.size() / 2);
  size_t i = 0;
  // Case-insensitive prefix test at a position, false when too little input is left. Only the
  // input is lowered, so the word passed in must be lower case.
  auto starts = [&](size_t at, const char* w) {
    size_t n = std::strlen(w);
    if (at + n > html.size()) return false;
    for (size_t k = 0; k < n; ++k)
      if (std::tolower(static_cast<unsigned char>(html[at + k])) != w[k]) return false;
    return true;
  };
  while (i < html.size()) {
    char c = html[i];
    if (c == '<') {
      for (const char* skip : {"style", "script", "head"}) {
        if (starts(i + 1, skip)) {
          std::string close = std::string("</") + skip;
          // Jumps to the closing tag, which the code below then consumes like any other tag. If it
          // is missing, i reaches the end, the search for '>' fails and the loop stops.
          size_t j = i;
          while (j < html.size() && !starts(j, close.c_str())) ++j;
          i = j;
          break;
        }
      }
      // These are prefix tests, so "h" covers h1 to h6. Other tags become a space, which keeps the
      // words of neighbouring table cells apart.
      bool block = starts(i + 1, "br") || starts(i + 1, "p") || starts(i + 1, "/p") ||
                   starts(i + 1, "div") || starts(i + 1, "/div") || starts(i + 1, "tr") ||
                   starts(i + 1, "li") || starts(i + 1, "h");
      size_t e = html.find('>', i);
      // A '<' that is never closed ends the conversion, and the rest of the input is dropped.
      if (e == std::string_view::npos) break;
      i = e + 1;
      out += block ? '\n' : ' ';
      continue;
    }
    if (c == '&') {
      static const std::pair<const char*, const char*> ents[] = {
          {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
      bool done = false;
      for (auto& [e, r] : ents)
        if (starts(i, e)) {
          out += r;
          // Moving past the whole entity means its replacement is not read again: "&amp;lt;" gives
          // "&lt;" and not "<". An entity outside the table is copied as it stands.
          i += std::strlen(e);
          done = true;
          break;
        }
      if (done) continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::string make_preview(const std::string& text, size_t max_chars) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      // Whitespace is only remembered here and written before the next visible character. Runs
      // therefore shrink to one space, and leading and trailing whitespace disappears.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
    // A UTF-8 character takes at most four bytes, so past max_chars * 4 bytes there are already
    // enough characters. For a limit of 3 the scan stops at 13 bytes, and the final truncation
    // removes any character cut in half.
    if (out.size() > max_chars * 4) break;
  }
  return utf8_truncate(out, max_chars);
}

std::string encode_header_text(const std::string& utf8) {
  mime_init();
  char* e = g_mime_utils_header_encode_text(nullptr, utf8.c_str(), "utf-8");
  // If the encoder returns null, the text is passed on unencoded.
  std::string out = e ? e : utf8;
  g_free(e);
  return out;
}

}  // namespace ov
