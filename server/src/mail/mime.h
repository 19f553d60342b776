#pragma once
// Reading RFC 5322 messages with GMime into the columns the store keeps.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ov {

struct MailAddress {
  std::string name, address;
};
nlohmann::json to_json(const std::vector<MailAddress>& v);

struct MimeAttachment {
  std::string filename, content_type, content_id;
  size_t size = 0;
  bool is_inline = false;  // an inline part (typically an image referenced by cid:)
};

// A message attached to another (message/rfc822, also each entry of a digest), read for
// showing: its headers and its body. attachment is the index among the outer message's
// attachments of the .eml that holds it (itself, or the attached message it is inside).
struct EmbeddedMessage {
  size_t attachment = 0;
  int depth = 1;  // 1 for a message attached to the outer one, 2 inside that, ...
  std::string subject;
  std::vector<MailAddress> from, to, cc;
  std::optional<int64_t> date_ms;
  std::string text, html;
};

struct ParsedMessage {
  std::string message_id, in_reply_to;
  std::vector<std::string> references;
  std::string subject;
  std::vector<MailAddress> from, to, cc, bcc, reply_to;
  std::optional<int64_t> date_ms;
  std::string text, html;
  std::vector<MimeAttachment> attachments;
  std::vector<EmbeddedMessage> embedded;
  std::optional<std::string> list_unsubscribe, list_id, priority, read_receipt_to;
  std::string category = "primary";  // inbox tab (mail/category.cpp)
};

void mime_init();
// nullopt when there is nothing to read (no bytes but white space). Anything else is taken as
// a mail server takes it: a message without headers is all body.
std::optional<ParsedMessage> parse_message(std::string_view raw);

// Bytes and type of the attachment at index (the order of ParsedMessage::attachments).
struct AttachmentContent {
  std::string filename, content_type, bytes;
};
std::optional<AttachmentContent> attachment_content(std::string_view raw, size_t index);
// Every attachment's bytes, in that order, from one reading of the message.
std::vector<AttachmentContent> attachment_contents(std::string_view raw);

// Plain text of an HTML body (tags dropped, entities of the common kind decoded).
std::string html_to_text(std::string_view html);
// First characters of the body with runs of white space collapsed.
std::string make_preview(const std::string& text, size_t max_chars = 200);

// Encodes a header value as RFC 2047 words when it is not plain ASCII.
std::string encode_header_text(const std::string& utf8);

}  // namespace ov
