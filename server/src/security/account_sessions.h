#pragma once
// The device sessions that hold an account, and ending them: one, all but the caller's, or
// all others after a change of password.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

// {id, platform, name, current, lastSeen, lastIp} for every session holding the account,
// most recently used first.
json account_sessions(Conn& c, const std::string& account_id, const std::string& current_sid);

// Takes the account off one device session; a session left without accounts ends. Returns
// false when the session does not hold the account. `ended` gets the ids of sessions that
// ended altogether.
bool end_account_session(Conn& c, const std::string& account_id, const std::string& sid,
                         std::vector<std::string>& ended);
// The same for every session but `keep`; returns how many sessions lost the account.
int end_other_account_sessions(Conn& c, const std::string& account_id, const std::string& keep,
                               std::vector<std::string>& ended);


}  // namespace ov
