#pragma once
// The commands through which anything leaves the page as a file: saving what
// the page holds, saving attachments and messages straight from the service,
// previewing an attachment, showing a saved file in its folder and handing an
// invitation to the calendar program.
#include <functional>
#include <string>

namespace orvane {

class Host;

// Marks a written file as coming from the internet: `origin` is where its
// bytes came from, `referrer` the service it was read in. Failures are ignored.
using InternetMark = std::function<void(const std::string& path, const std::string& origin, const std::string& referrer)>;

// Registers save_bytes, save_text, save_attachment, save_mail_file,
// preview_attachment, reveal_file and open_ics.
void register_file_commands(Host& host, InternetMark mark);

}  // namespace orvane
