#include "mail/compose.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <map>

#include "mail/mime.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

using json = nlohmann::json;

namespace {

// Uploaded and forwarded files count together against this limit.
constexpr size_t kMaxAttachments = 50;
constexpr size_t kMaxReferences = 20;

// Header text never carries a line break: a CR or LF in a subject or name would start a new
// header line. Each run of control characters becomes one space.
std::string one_line(const std::string& s) {
  // A space is written only when a kept character follows an earlier one, so control characters at
  // the start or end vanish. A CR and LF between a and b give "a b". Bytes from 0x80 up pass,
  // which leaves UTF-8 letters whole.
  std::string out;
  bool gap = false;
  for (unsigned char ch : s) {
    if (ch < 0x20 || ch == 0x7f) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += static_cast<char>(ch);
  }
  return out;
}

// A missing key, a null and an empty string all give "", so callers treat them alike; another JSON
// type is an error. The limit counts characters, not bytes.
std::string opt_text(const json& body, const char* key, size_t max_chars) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return "";
  if (!it->is_string()) throw field_error(key, "metin olmalı.", "must be a string.");
  std::string v = it->get<std::string>();
  if (utf8_length(v) > max_chars)
    throw field_error(key, "en çok " + std::to_string(max_chars) + " karakter olabilir.",
                      "can be at most " + std::to_string(max_chars) + " characters.");
  return v;
}

// An address as it may go into a header: one @, no spaces, brackets, quotes or controls.
bool plain_address(const std::string& a) {
  // The characters refused below have a meaning of their own in address headers. Bytes above 0x7f
  // are not among them.
  if (!looks_like_address(a)) return false;
  for (unsigned char ch : a)
    if (ch <= 0x20 || ch == 0x7f || ch == '<' || ch == '>' || ch == '"' || ch == ',' || ch == ';' || ch == '(' ||
        ch == ')' || ch == '[' || ch == ']' || ch == '\\')
      return false;
  return true;
}

std::vector<Recipient> recipients(const json& body, const char* key) {
  std::vector<Recipient> out;
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array() || it->size() > 500) throw field_error(key, "bir adres listesi olmalı.", "must be a list of addresses.");
  for (auto& v : *it) {
    if (!v.is_string()) throw field_error(key, "bir adres listesi olmalı.", "must be a list of addresses.");
    auto r = parse_recipient(v.get<std::string>());
    if (!r) throw bad_input("Geçersiz adres: " + one_line(v.get<std::string>()), "Invalid address: " + one_line(v.get<std::string>()));
    out.push_back(std::move(*r));
  }
  return out;
}

std::optional<SourceRef> source_ref(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_object() || !(*it)["folder"].is_string() || !(*it)["uid"].is_number_integer())
    throw field_error(key, "{folder, uid} olmalı.", "must be {folder, uid}.");
  int64_t uid = (*it)["uid"].get<int64_t>();
  std::string folder = (*it)["folder"].get<std::string>();
  // A uid must fit an unsigned 32-bit number and cannot be 0; 4294967295 is the largest.
  if (uid < 1 || uid > 4294967295LL || folder.empty() || folder.size() > 1000)
    throw field_error(key, "{folder, uid} olmalı.", "must be {folder, uid}.");
  return SourceRef{folder, uid};
}

struct Unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
// Holds one GObject reference and drops it at the end of the scope. GMime containers take a
// reference of their own, so a part stays in the message after its GPtr is gone.
template <class T>
using GPtr = std::unique_ptr<T, Unref>;

// The caller owns the returned reference, as with file_part and inline_part.
GMimeObject* text_part(const char* subtype, const std::string& text) {
  GMimeTextPart* p = g_mime_text_part_new_with_subtype(subtype);
  g_mime_text_part_set_text(p, text.c_str());  // utf-8 charset
  // Must follow set_text, because GMime chooses by looking at the content. The 7-bit limit makes
  // it encode letters outside ASCII, so the part can cross mail servers that accept only 7-bit
  // data.
  g_mime_part_set_content_encoding(GMIME_PART(p), g_mime_part_get_best_content_encoding(GMIME_PART(p), GMIME_ENCODING_CONSTRAINT_7BIT));
  return GMIME_OBJECT(p);
}

GMimeObject* file_part(const OutgoingAttachment& a) {
  std::string type = a.content_type;
  // "application/pdf" splits into "application" and "pdf"; a type without a slash is sent as
  // application/octet-stream.
  auto slash = type.find('/');
  std::string major = slash == std::string::npos ? "application" : type.substr(0, slash);
  std::string minor = slash == std::string::npos ? "octet-stream" : type.substr(slash + 1);
  GMimePart* p = g_mime_part_new_with_type(major.c_str(), minor.c_str());
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(a.bytes.data(), a.bytes.size()));
  // DEFAULT says that the stream holds plain bytes, not text already encoded. The base64 set
  // further down applies when the message is written out.
  GPtr<GMimeDataWrapper> dw(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(p, dw.get());
  g_mime_part_set_filename(p, a.filename.c_str());
  g_mime_part_set_content_encoding(p, GMIME_CONTENT_ENCODING_BASE64);
  return GMIME_OBJECT(p);
}

// A MIME type as "major/minor" of token characters, else application/octet-stream.
// Images the editor holds as data: URLs travel as parts of their own: many
// mail programs drop data: sources, and a cid: reference is what they show.
struct InlineImage {
  // The cid is bare, without angle brackets. The type is the full "image/..." form, which
  // inline_part relies on, and bytes holds the decoded image.
  std::string cid, type, bytes;
};

// Rebuilds the HTML piece by piece in result, with pos marking the first character not yet copied.
// Each turn of the loop must copy from pos and then move it, or text would be lost or doubled. A
// data URL that does not qualify stays in the HTML as it was.
std::vector<InlineImage> take_inline_images(std::string& html, const std::string& message_id) {
  static const char* const kTypes[] = {"png", "jpeg", "gif", "webp", "bmp"};
  std::vector<InlineImage> out;
  std::map<std::string, std::string> seen;  // data URL → cid, so one image pasted twice travels once
  std::string result;
  size_t pos = 0;
  for (;;) {
    size_t at = html.find("data:image/", pos);
    if (at == std::string::npos) break;
    // Only as the value of a src attribute: src, optional spaces, =, optional spaces, a quote.
    size_t q = at;
    char quote = q > 0 ? html[q - 1] : 0;
    bool in_src = false;
    if (quote == '"' || quote == '\'') {
      size_t k = q - 1;
      while (k > 0 && (html[k - 1] == ' ' || html[k - 1] == '\t' || html[k - 1] == '\n')) --k;
      if (k > 0 && html[k - 1] == '=') {
        --k;
        while (k > 0 && (html[k - 1] == ' ' || html[k - 1] == '\t' || html[k - 1] == '\n')) --k;
        // Only the spellings src and SRC count. The k >= 3 test keeps the comparison from reaching
        // before the start of the text.
        in_src = k >= 3 && (html.compare(k - 3, 3, "src") == 0 || html.compare(k - 3, 3, "SRC") == 0);
      }
    }
    size_t end = in_src ? html.find(quote, at) : std::string::npos;
    if (end == std::string::npos) {
      // Copies up to and including "data:image/", which is 11 characters, and searches on from
      // there, so the same spot is not found again.
      result.append(html, pos, at + 11 - pos);
      pos = at + 11;
      continue;
    }
    std::string url = html.substr(at, end - at);
    std::string type;
    for (const char* t : kTypes) {
      // The whole prefix must match, so an image type outside the list, or one with parameters
      // before ";base64,", is not moved out.
      std::string head = std::string("data:image/") + t + ";base64,";
      if (url.compare(0, head.size(), head) == 0) type = std::string("image/") + t;
    }
    std::optional<std::string> bytes;
    // A known type guarantees the comma, since the matched prefix ends with one.
    if (!type.empty()) bytes = base64_decode(std::string_view(url).substr(url.find(',') + 1));
    if (!bytes || bytes->empty()) {
      result.append(html, pos, end - pos);
      pos = end;
      continue;
    }
    auto [it, fresh] = seen.try_emplace(url, "");
    if (fresh) {
      // The number is the image's place in the list, starting at 1, so the first cid is "img1."
      // plus the message id. The id keeps the cids of different messages apart.
      it->second = "img" + std::to_string(out.size() + 1) + "." + message_id;
      out.push_back({it->second, type, std::move(*bytes)});
    }
    // pos stops on the closing quote, which is copied with the next piece. Only the URL between
    // the quotes changes.
    result.append(html, pos, at - pos);
    result += "cid:" + it->second;
    pos = end;
  }
  // Without any image taken out, the caller's HTML is left untouched and the rebuilt copy is
  // dropped.
  if (out.empty()) return out;
  result.append(html, pos, std::string::npos);
  html = std::move(result);
  return out;
}

GMimeObject* inline_part(const InlineImage& img, size_t n) {
  // Skips the 6 characters of "image/", so "image/jpeg" leaves "jpeg". With n = 2 the file name
  // becomes "resim2.jpg".
  std::string minor = img.type.substr(6);
  GMimePart* p = g_mime_part_new_with_type("image", minor.c_str());
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(img.bytes.data(), img.bytes.size()));
  GPtr<GMimeDataWrapper> dw(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(p, dw.get());
  // GMime adds the angle brackets in the header, so the bare cid here matches the "cid:" reference
  // in the HTML.
  g_mime_part_set_content_id(p, img.cid.c_str());
  GMimeContentDisposition* d = g_mime_content_disposition_new();
  g_mime_content_disposition_set_disposition(d, GMIME_DISPOSITION_INLINE);
  std::string name = "resim" + std::to_string(n) + "." + (minor == "jpeg" ? std::string("jpg") : minor);
  g_mime_content_disposition_set_parameter(d, "filename", name.c_str());
  g_mime_object_set_content_disposition(GMIME_OBJECT(p), d);
  // The part keeps its own reference to the disposition, so this one is given up.
  g_object_unref(d);
  g_mime_part_set_content_encoding(p, GMIME_CONTENT_ENCODING_BASE64);
  return GMIME_OBJECT(p);
}

// Brings a client's MIME type into lower case and accepts it only as two tokens around one slash.
// "Image/PNG" becomes "image/png". "text/html; charset=utf-8" falls back to
// application/octet-stream, because a semicolon and a space are not token characters.
std::string clean_type(const std::string& t) {
  std::string s = lower_ascii(trim(t));
  auto slash = s.find('/');
  auto token = [](const std::string& x) {
    return !x.empty() && x.size() <= 100 &&
           std::all_of(x.begin(), x.end(), [](char c) { return isalnum(static_cast<unsigned char>(c)) || strchr("!#$&-^_.+", c); });
  };
  if (slash == std::string::npos || !token(s.substr(0, slash)) || !token(s.substr(slash + 1))) return "application/octet-stream";
  return s;
}

// Control characters go first, then both kinds of slash become underscores, so "a/b.txt" is sent
// as "a_b.txt". A name with nothing left becomes "ek".
std::string clean_filename(const std::string& f) {
  std::string s = one_line(f);
  for (char& c : s)
    if (c == '/' || c == '\\') c = '_';
  s = trim(s);
  return s.empty() ? "ek" : utf8_truncate(s, 200);
}

}  // namespace

std::optional<Recipient> parse_recipient(const std::string& text) {
  std::string s = trim(text);
  Recipient r;
  auto open = s.rfind('<');
  if (!s.empty() && s.back() == '>' && open != std::string::npos) {
    r.address = trim(s.substr(open + 1, s.size() - open - 2));
    std::string name = trim(s.substr(0, open));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      std::string inner;
      for (size_t i = 1; i + 1 < name.size(); ++i) {
        if (name[i] == '\\' && i + 2 < name.size()) ++i;
        inner += name[i];
      }
      name = inner;
    }
    r.name = trim(one_line(name));
    if (utf8_length(r.name) > 200) return std::nullopt;
  } else {
    r.address = s;
  }
  if (!plain_address(r.address)) return std::nullopt;
  return r;
}

std::vector<std::string> addresses_of(const std::vector<Recipient>& list) {
  std::vector<std::string> out;
  for (auto& r : list) out.push_back(r.address);
  return out;
}

// Gives the id without its angle brackets; build_outgoing puts them back. Only one outer pair is
// removed, so a value with two bracketed ids still has brackets and a space inside and is refused.
std::optional<std::string> clean_message_id(const std::string& id) {
  std::string s = trim(id);
  if (s.size() >= 2 && s.front() == '<' && s.back() == '>') s = s.substr(1, s.size() - 2);
  if (s.empty() || s.size() > 250) return std::nullopt;
  for (unsigned char ch : s)
    if (ch <= 0x20 || ch >= 0x7f || ch == '<' || ch == '>' || ch == '"' || ch == '(' || ch == ')' || ch == ',' || ch == '\\')
      return std::nullopt;
  return s;
}

OutgoingMail parse_send_body(const json& body, bool for_draft) {
  static const std::vector<std::string> known = {
      "to", "cc", "bcc", "subject", "html", "text", "fromName", "replyToAddress", "organization", "attachments",
      "inReplyTo", "references", "replyTo", "forwardFrom", "forwardAttachments", "attachOriginal", "followUpDays",
      "priority", "readReceipt", "dsn", "replaceUid", "sendId"};
  for (auto& [k, v] : body.items()) {
    if (std::find(known.begin(), known.end(), k) == known.end() || (k == "replaceUid" && !for_draft))
      throw bad_input("Bilinmeyen alan: '" + one_line(k) + "'.", "Unknown field: '" + one_line(k) + "'.");
  }
  OutgoingMail m;
  m.to = recipients(body, "to");
  m.cc = recipients(body, "cc");
  m.bcc = recipients(body, "bcc");
  m.reply_to = addresses_of(recipients(body, "replyToAddress"));
  if (!for_draft && m.to.empty() && m.cc.empty() && m.bcc.empty())
    throw bad_input("En az bir alıcı gerekli.", "At least one recipient is required.");
  m.subject = one_line(opt_text(body, "subject", 300));
  m.html = opt_text(body, "html", 20u << 20);
  m.text = opt_text(body, "text", 20u << 20);
  m.from_name = trim(one_line(opt_text(body, "fromName", 200)));
  m.organization = trim(one_line(opt_text(body, "organization", 200)));
  if (auto irt = opt_text(body, "inReplyTo", 1000); !irt.empty())
    if (auto c = clean_message_id(irt)) m.in_reply_to = *c;
  if (auto it = body.find("references"); it != body.end() && !it->is_null()) {
    if (!it->is_array() || it->size() > 200) throw field_error("references", "bir liste olmalı.", "must be a list.");
    for (auto& r : *it)
      if (r.is_string())
        if (auto c = clean_message_id(r.get<std::string>())) m.references.push_back(*c);
    if (m.references.size() > kMaxReferences) m.references.erase(m.references.begin(), m.references.end() - kMaxReferences);
  }
  m.reply_source = source_ref(body, "replyTo");
  m.forward_source = source_ref(body, "forwardFrom");
  m.attach_original = source_ref(body, "attachOriginal");
  if (auto it = body.find("forwardAttachments"); it != body.end() && !it->is_null()) {
    if (!it->is_array() || it->size() > kMaxAttachments) throw field_error("forwardAttachments", "bir liste olmalı.", "must be a list.");
    for (auto& i : *it) {
      if (!i.is_number_integer() || i.get<int64_t>() < 0 || i.get<int64_t>() > 100000)
        throw field_error("forwardAttachments", "ek sıra numaraları olmalı.", "must hold attachment indices.");
      if (std::find(m.forward_attachments.begin(), m.forward_attachments.end(), i.get<int64_t>()) == m.forward_attachments.end())
        m.forward_attachments.push_back(i.get<int64_t>());
    }
    if (!m.forward_attachments.empty() && !m.forward_source)
      throw field_error("forwardAttachments", "yalnız 'forwardFrom' ile gönderilebilir.", "needs 'forwardFrom'.");
  }
  if (auto it = body.find("attachments"); it != body.end() && !it->is_null()) {
    if (!it->is_array()) throw field_error("attachments", "bir liste olmalı.", "must be a list.");
    for (auto& e : *it) {
      if (!e.is_object() || !e.contains("content") || !e["content"].is_string())
        throw bad_input("'attachments' içinde geçersiz bir ek var.", "'attachments' holds an invalid attachment.");
      auto bytes = base64_decode(e["content"].get<std::string>());
      if (!bytes) throw bad_input("'attachments' içinde geçersiz bir ek var.", "'attachments' holds an invalid attachment.");
      m.attachments.push_back({clean_filename(e.value("filename", std::string())),
                               clean_type(e.value("contentType", std::string())), std::move(*bytes)});
    }
  }
  if (m.attachments.size() + m.forward_attachments.size() > kMaxAttachments)
    throw bad_input("Bir postaya en çok 50 ek eklenebilir.", "A message can have at most 50 attachments.");
  if (auto it = body.find("followUpDays"); it != body.end() && !it->is_null()) {
    if (!it->is_number_integer() || (*it != 1 && *it != 3 && *it != 7))
      throw field_error("followUpDays", "1, 3 ya da 7 olmalı.", "must be 1, 3 or 7.");
    m.follow_up_days = it->get<int>();
  }
  if (auto p = opt_text(body, "priority", 10); !p.empty()) {
    if (p != "high" && p != "low") throw field_error("priority", "high ya da low olmalı.", "must be high or low.");
    m.priority = p;
  }
  for (auto [key, out] : {std::pair<const char*, bool*>{"readReceipt", &m.read_receipt}, {"dsn", &m.dsn}}) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) continue;
    if (!it->is_boolean()) throw field_error(key, "true ya da false olmalı.", "must be true or false.");
    *out = it->get<bool>();
  }
  if (auto it = body.find("sendId"); it != body.end() && !it->is_null()) {
    std::string v = it->is_string() ? it->get<std::string>() : std::string();
    bool ok = v.size() >= 8 && v.size() <= 64 &&
              std::all_of(v.begin(), v.end(), [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; });
    if (!ok)
      throw field_error("sendId", "8-64 karakterlik bir metin olmalı (harf, rakam, _ ve -).",
                        "must be a string of 8-64 characters (letters, digits, _ and -).");
    m.send_id = v;
  }
  if (for_draft) {
    auto it = body.find("replaceUid");
    if (it != body.end() && !it->is_null()) {
      if (!it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > 4294967295LL)
        throw field_error("replaceUid", "1 ile 4294967295 arasında bir tam sayı olmalı.", "must be an integer from 1 to 4294967295.");
      m.replace_uid = it->get<int64_t>();
    }
  }
  return m;
}

std::vector<std::string> all_recipients(const OutgoingMail& m) {
  std::vector<std::string> out;
  for (auto* list : {&m.to, &m.cc, &m.bcc})
    for (auto& r : *list) {
      std::string l = lower_ascii(r.address);
      if (std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
    }
  return out;
}

BuiltMessage build_outgoing(const OutgoingMail& m, const BuildExtras& extras, bool with_bcc, int64_t now_ms,
                            const std::optional<std::string>& fixed_message_id) {
  mime_init();
  GPtr<GMimeMessage> msg(g_mime_message_new(TRUE));
  GMimeObject* mo = GMIME_OBJECT(msg.get());
  g_mime_message_add_mailbox(msg.get(), GMIME_ADDRESS_TYPE_FROM, m.from_name.empty() ? nullptr : m.from_name.c_str(),
                             m.from_address.c_str());
  // GMime quotes a name that needs it and encodes one outside ASCII (RFC 2047).
  auto add = [&](GMimeAddressType type, const Recipient& r) {
    g_mime_message_add_mailbox(msg.get(), type, r.name.empty() ? nullptr : r.name.c_str(), r.address.c_str());
  };
  for (auto& r : m.to) add(GMIME_ADDRESS_TYPE_TO, r);
  for (auto& r : m.cc) add(GMIME_ADDRESS_TYPE_CC, r);
  if (with_bcc)
    for (auto& r : m.bcc) add(GMIME_ADDRESS_TYPE_BCC, r);
  for (auto& a : m.reply_to) g_mime_message_add_mailbox(msg.get(), GMIME_ADDRESS_TYPE_REPLY_TO, nullptr, a.c_str());
  g_mime_message_set_subject(msg.get(), m.subject.c_str(), "utf-8");

  GDateTime* date = g_date_time_new_from_unix_utc(now_ms / 1000);
  g_mime_message_set_date(msg.get(), date);
  g_date_time_unref(date);

  std::string id;
  if (fixed_message_id) id = *fixed_message_id;
  else {
    std::string domain = domain_of(m.from_address);
    char* gen = g_mime_utils_generate_message_id(domain.empty() ? "orvane.local" : domain.c_str());
    id = gen;
    g_free(gen);
  }
  g_mime_message_set_message_id(msg.get(), id.c_str());

  if (!m.in_reply_to.empty()) g_mime_object_set_header(mo, "In-Reply-To", ("<" + m.in_reply_to + ">").c_str(), nullptr);
  if (!m.references.empty()) {
    std::string refs;
    for (auto& r : m.references) refs += (refs.empty() ? "<" : " <") + r + ">";
    g_mime_object_set_header(mo, "References", refs.c_str(), nullptr);
  }
  if (!m.organization.empty()) g_mime_object_set_header(mo, "Organization", m.organization.c_str(), "utf-8");
  if (m.priority) {
    bool high = *m.priority == "high";
    g_mime_object_set_header(mo, "X-Priority", high ? "1 (Highest)" : "5 (Lowest)", nullptr);
    g_mime_object_set_header(mo, "Importance", high ? "high" : "low", nullptr);
  }
  if (m.read_receipt) g_mime_object_set_header(mo, "Disposition-Notification-To", ("<" + m.from_address + ">").c_str(), nullptr);
  g_mime_object_set_header(mo, "User-Agent", "Orvane", nullptr);

  // Body: text and HTML as alternatives (HTML last, the preferred one), then the files.
  GMimeObject* body = nullptr;
  if (!m.html.empty()) {
    std::string html = m.html;
    std::vector<InlineImage> images = take_inline_images(html, id);
    GMimeMultipart* alt = g_mime_multipart_new_with_subtype("alternative");
    GPtr<GMimeObject> t(text_part("plain", m.text.empty() ? html_to_text(m.html) : m.text));
    GPtr<GMimeObject> h(text_part("html", html));
    g_mime_multipart_add(alt, t.get());
    g_mime_multipart_add(alt, h.get());
    body = GMIME_OBJECT(alt);
    if (!images.empty()) {
      // multipart/related: the alternatives first, then the images the HTML names by cid.
      GMimeMultipart* related = g_mime_multipart_new_with_subtype("related");
      g_mime_multipart_add(related, body);
      g_object_unref(body);
      for (size_t i = 0; i < images.size(); ++i) {
        GPtr<GMimeObject> p(inline_part(images[i], i + 1));
        g_mime_multipart_add(related, p.get());
      }
      body = GMIME_OBJECT(related);
    }
  } else if (m.calendar) {
    GMimeMultipart* alt = g_mime_multipart_new_with_subtype("alternative");
    GPtr<GMimeObject> t(text_part("plain", m.text));
    GPtr<GMimeObject> cal(text_part("calendar", m.calendar->text));
    g_mime_object_set_content_type_parameter(cal.get(), "method", m.calendar->method.c_str());
    g_mime_multipart_add(alt, t.get());
    g_mime_multipart_add(alt, cal.get());
    body = GMIME_OBJECT(alt);
  } else {
    body = text_part("plain", m.text);
  }
  bool files = !m.attachments.empty() || !extras.forwarded.empty() || extras.original_raw;
  if (files) {
    GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
    g_mime_multipart_add(mixed, body);
    g_object_unref(body);
    for (auto* list : {&extras.forwarded, &m.attachments})
      for (auto& a : *list) {
        GPtr<GMimeObject> p(file_part(a));
        g_mime_multipart_add(mixed, p.get());
      }
    if (extras.original_raw) {
      GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(extras.original_raw->data(), extras.original_raw->size()));
      GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
      GPtr<GMimeMessage> orig(g_mime_parser_construct_message(parser.get(), nullptr));
      if (orig) {
        GPtr<GMimeMessagePart> mp(g_mime_message_part_new_with_message("rfc822", orig.get()));
        GMimeObject* o = GMIME_OBJECT(mp.get());
        GMimeContentDisposition* d = g_mime_content_disposition_new();
        g_mime_content_disposition_set_disposition(d, GMIME_DISPOSITION_ATTACHMENT);
        g_mime_content_disposition_set_parameter(d, "filename", extras.original_name.c_str());
        g_mime_object_set_content_disposition(o, d);
        g_object_unref(d);
        g_mime_multipart_add(mixed, o);
      }
    }
    body = GMIME_OBJECT(mixed);
  }
  g_mime_message_set_mime_part(msg.get(), body);
  g_object_unref(body);

  GMimeFormatOptions* fo = g_mime_format_options_new();
  g_mime_format_options_set_newline_format(fo, GMIME_NEWLINE_FORMAT_DOS);
  char* s = g_mime_object_to_string(mo, fo);
  g_mime_format_options_free(fo);
  BuiltMessage out{id, s ? s : ""};
  g_free(s);
  return out;
}

}  // namespace ov
