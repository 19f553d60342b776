#pragma once
// The full-text index's tokenizer "ov_turkish": the words of unicode61 (diacritics removed),
// each folded the Turkish way, so that "şükrü" and "SUKRU", "ışık" and "IŞIK", "İzmir" and
// "izmir" are one word both in what is stored and in what is looked for.
#include <sqlite3.h>

#include <string>

namespace ov {

// Makes the tokenizer known to one connection; every connection that reads or writes the
// index needs it. Returns false when the SQLite build has no FTS5.
bool register_turkish_tokenizer(sqlite3* db);

// The words the index keeps for a text, as the tokenizer gives them (for tests).
std::string turkish_tokens(sqlite3* db, const std::string& text);

}  // namespace ov
