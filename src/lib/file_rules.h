#pragma once
// The rules of the file commands that decide without touching the disk or the
// network: their size limits, the text types that may be saved, the checks of
// a calendar invitation, which downloads may be previewed, and the service
// paths an attachment or a message is fetched from.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::size_t kSaveBytesMax = 41943040;    // 40 MiB, decoded
inline constexpr std::size_t kSaveTextMax = 20971520;     // 20 MiB of UTF-8
inline constexpr std::size_t kPreviewMax = 26214400;      // 25 MiB
inline constexpr std::size_t kInvitationMax = 65536;
inline constexpr std::size_t kFolderMaxBytes = 400;

// Whether a name or path ends in .txt, .ics, .vcf or .csv (any case).
bool saveable_text_name(std::string_view name);

// An invitation the calendar program may be given: at most 64 KiB, opening
// with "BEGIN:VCALENDAR" and its line end, closing with "END:VCALENDAR"
// once white space is trimmed from the end.
bool invitation_ok(std::string_view content);
// "davet-{ms}.ics".
std::string invitation_file_name(std::int64_t unix_ms);

// An account id: 8 to 64 ASCII letters, digits and '-'.
bool account_id_ok(std::string_view account);
bool folder_ok(std::string_view folder);

// The service paths of the downloads, the folder percent-encoded; nullopt for a kind that is neither
// "eml" nor "zip". Account and folder must have passed their checks.
std::string attachment_path(std::string_view account, std::string_view folder, std::uint32_t uid, std::uint32_t index);
std::optional<std::string> mail_file_path(std::string_view account, std::string_view folder, std::uint32_t uid,
                                          std::string_view kind);

// A download's content type: the header as sent when it holds only visible
// ASCII and tabs, else (or when missing or empty) "application/octet-stream".
std::string download_content_type(std::string_view header);
// The type a preview answers ("image/png" of "image/png; name=a.png"), or
// nullopt when the content type is not one the reading pane previews.
std::optional<std::string> preview_type(std::string_view content_type);

// A file: address for a local absolute path, its bytes percent-encoded as needed.
std::string file_uri(std::string_view path);

}  // namespace orvane
