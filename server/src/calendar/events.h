#pragma once
// The account's calendar as far as invitations need it: events kept by their iCalendar UID,
// added or updated from an invitation, cancelled or removed, and the answer given to each
// invitation.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "calendar/invite.h"
#include "storage/db.h"

namespace ov {

// The event holding this UID ({id, uid, title, start, end, allDay, location, description,
// status, myStatus, organizer, recurring, rrule}), or nullopt.
std::optional<nlohmann::json> event_by_uid(Conn& c, const std::string& account_id, const std::string& uid);

// Adds the invitation's event or brings the stored one up to it (an older SEQUENCE does not
// overwrite a newer one). my_status: accepted, tentative, declined, or nullopt to keep.
void save_invite_event(Conn& c, const std::string& account_id, const Invite& inv,
                       const std::optional<std::string>& my_status, int64_t now_ms);

// mode "mark" keeps the event as cancelled, "delete" removes it. Throws 404 when the
// calendar does not hold it.
void cancel_invite_event(Conn& c, const std::string& account_id, const std::string& uid, const std::string& mode,
                         int64_t now_ms);

// The answer the account gave to the invitation with this UID, if any.
std::optional<std::string> remembered_reply(Conn& c, const std::string& account_id, const std::string& uid);
void remember_reply(Conn& c, const std::string& account_id, const std::string& uid, const std::string& status,
                    int64_t now_ms);

}  // namespace ov
