#pragma once
// Outgoing mail: the send body the client posts, read into a checked form, and the RFC 5322
// message built from it with GMime (drafts, sends and the copy kept in Sent).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov {

struct OutgoingAttachment {
  std::string filename, content_type, bytes;
};

// Where a reply or forward came from in the sender's own mailbox.
struct SourceRef {
  std::string folder;
  int64_t uid = 0;
};

// A recipient as the client writes it: a bare address, or a display name and the address in
// angle brackets (`"Ekin Aksoy" <ekin@orvane.test>`, the quotes optional).
struct Recipient {
  std::string name, address;
};
// nullopt when the address cannot go into a header.
std::optional<Recipient> parse_recipient(const std::string& text);

struct OutgoingMail {
  std::string from_name, from_address;
  std::vector<Recipient> to, cc, bcc;
  std::vector<std::string> reply_to;
  std::string subject, html, text, organization;
  std::vector<OutgoingAttachment> attachments;
  std::string in_reply_to;
  std::vector<std::string> references;
  std::optional<SourceRef> reply_source, forward_source, attach_original;
  std::vector<int64_t> forward_attachments;
  std::optional<int> follow_up_days;
  std::optional<std::string> priority;  // "high" | "low"
  bool read_receipt = false, dsn = false;
  std::optional<int64_t> replace_uid;  // drafts only
  std::optional<std::string> send_id;  // the client's id of one send, to recognise a replay
  // An iTIP message the server writes (an invitation answer), never read from a send body:
  // the calendar data goes beside the text as a text/calendar alternative with this method.
  struct Calendar {
    std::string method, text;
  };
  std::optional<Calendar> calendar;
};

// Reads and checks the send body (throws ApiError 400 naming the field). `for_draft` allows a
// message without recipients and the `replaceUid` field.
OutgoingMail parse_send_body(const nlohmann::json& body, bool for_draft);

// Pieces taken from the sender's mailbox before building: the forwarded attachments (in the
// order asked) and the original message attached whole.
struct BuildExtras {
  std::vector<OutgoingAttachment> forwarded;
  std::optional<std::string> original_raw;
  std::string original_name;  // file name of the attached original
};

struct BuiltMessage {
  std::string message_id;  // without angle brackets
  std::string raw;
};

// Builds the message. `with_bcc` writes the Bcc header (the copy in Sent and drafts keep it;
// the copy delivered to recipients never does). The same message id and date go in both
// forms when `fixed` is given.
BuiltMessage build_outgoing(const OutgoingMail& m, const BuildExtras& extras, bool with_bcc, int64_t now_ms,
                            const std::optional<std::string>& fixed_message_id = std::nullopt);

// The addresses of a recipient list, in order.
std::vector<std::string> addresses_of(const std::vector<Recipient>& list);
// Every recipient (To, Cc, Bcc), lower-cased, each once, in field order.
std::vector<std::string> all_recipients(const OutgoingMail& m);

// A msg-id as it may appear in a header: printable ASCII without spaces or brackets; any
// surrounding angle brackets are removed first. nullopt when it cannot be used.
std::optional<std::string> clean_message_id(const std::string& id);

}  // namespace ov
