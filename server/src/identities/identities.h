#pragma once
// Sender identities of an account (name, organisation, Reply-To, automatic Bcc, signature),
// the signature preferences, the uploaded signature images and the shared company signature
// of a domain with each user's personal values.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "auth/accounts.h"
#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

constexpr int kDefaultMaxIdentities = 20;
// A free-form signature as stored (images included as data URLs) and a builder record.
constexpr size_t kMaxSignatureHtmlBytes = 2u << 20;
constexpr size_t kMaxBuilderBytes = 256u << 10;
constexpr size_t kMaxSignatureImageBytes = 300u << 10;

struct IdentityInput {
  std::string name, organization;
  std::vector<std::string> reply_to, bcc;
  // Absent: the signature stays as it is (a shared signature that is enforced).
  std::optional<json> signature;  // {mode, html, builder}, checked
};

// Reads and checks a POST/PUT identity body; throws ApiError 400 naming the field.
IdentityInput parse_identity_body(const json& body);

// The most identities an account may have (genel.kimlik_en_fazla, else 20).
int max_identities(Conn& c);

// Whether the account has its identities already (else the first answer makes one, a write).
bool has_identities(Conn& c, const Account& a);
// The identities answer: identities (the account always has one; a first one is made from
// the account when there is none), prefs and domainSignature. A shared signature that
// applies stands in for the identity's own (placeholders filled from the personal values).
json identities_answer(Conn& c, const Account& a);
// Creates an identity and answers its record; 409 `limit` past the maximum.
json create_identity(Conn& c, const Account& a, const IdentityInput& in);
// false when the account has no such identity.
bool update_identity(Conn& c, const Account& a, const std::string& id, const IdentityInput& in);
// Refuses to delete the last identity (409); a deleted default passes to the first left.
bool delete_identity(Conn& c, const Account& a, const std::string& id);
bool make_default_identity(Conn& c, const Account& a, const std::string& id);

// Signature preferences: {sigOnReply, sigAboveQuote, sigSeparator, localSigMigrated}.
json mail_prefs(Conn& c, const std::string& account_id);
// Applies any of those four booleans; throws ApiError on anything else.
void update_mail_prefs(Conn& c, const std::string& account_id, const json& patch);

// Stores an uploaded PNG, JPEG or GIF and returns its id (with the file extension).
// Throws ApiError for another kind of file or one past the size limit.
std::string store_signature_image(Conn& c, const std::string& account_id, const std::string& bytes);
struct SignatureImage {
  std::string content_type, bytes;
};
std::optional<SignatureImage> signature_image(Conn& c, const std::string& name);

// The domain of an address (lower case, "" when there is none).
std::string domain_of(const std::string& email);
// The shared signature as the administrator's page reads it.
json domain_signature_answer(Conn& c, const Account& a);
// Throws 403 unless the account administers its domain; checks mode and template.
void put_domain_signature(Conn& c, const Account& a, const json& body);
// The personal values the shared signature's placeholders take; throws ApiError on bad input.
void put_sig_personal(Conn& c, const Account& a, const json& body);
// Admin interface: names the administrator of a domain (and whether the feature is offered).
void set_domain_admin(Conn& c, const std::string& domain, const std::string& admin_email, bool available);

// The personal-field placeholders ({key}) a template uses, in the fixed field order.
std::vector<std::string> template_fields(const json& tmpl);
// Fills placeholders in every text of a builder record and tidies what is left (exposed for
// tests): rows and social entries that held a placeholder and became empty are dropped.
json fill_placeholders(const json& tmpl, const json& values);

}  // namespace ov
