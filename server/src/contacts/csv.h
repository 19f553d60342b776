#pragma once
// Address-book CSV files: reading the tables that webmail and desktop programs export
// (Google's and Outlook's column names, a few plain ones, any of the usual separators,
// quoted fields across lines, UTF-8 or UTF-16 with a byte order mark, or the Turkish
// Windows code page) and writing the Google and Outlook styles.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact_file.h"

namespace ov {

constexpr size_t kMaxCsvFieldBytes = 64u << 10;
constexpr size_t kMaxCsvColumns = 400;

// Rows of a CSV text, split at `sep` with RFC 4180 quoting; at most max_rows rows (truncated
// says more came), each field at most kMaxCsvFieldBytes and each row at most kMaxCsvColumns
// fields (cut says one was cut).
struct CsvTable {
  std::vector<std::vector<std::string>> rows;
  bool truncated = false;
  bool cut = false;
};
CsvTable read_csv(std::string_view text, char sep, size_t max_rows);
// The separator of a CSV text: whichever of ',', ';' and tab its first line holds most of.
char guess_separator(std::string_view text);

// The contacts of an address-book CSV file (its first row names the columns).
ContactFile parse_contacts_csv(std::string_view bytes);

enum class CsvStyle { google, outlook };
// The stored contact records (each with its group names) as one CSV file in the style.
std::string write_contacts_csv(const std::vector<std::pair<nlohmann::json, std::vector<std::string>>>& contacts,
                               CsvStyle style);
// One field as written: quoted when it holds the separator, a quote, a line break or outer
// spaces, and a leading apostrophe when a spreadsheet would take it for a formula.
std::string csv_field(std::string_view v);

}  // namespace ov
