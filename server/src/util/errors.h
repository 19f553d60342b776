#pragma once
// Failures answered as {error, code}; the text follows the caller's language.
#include <stdexcept>
#include <string>

namespace ov {

enum class Lang { tr, en };
Lang lang_from_header(const std::string& accept_language);

struct ApiError : std::runtime_error {
  int status;
  std::string code;
  std::string text_tr, text_en;
  ApiError(int st, std::string c, std::string tr, std::string en)
      : std::runtime_error(c), status(st), code(std::move(c)), text_tr(std::move(tr)),
        text_en(std::move(en)) {}
  const std::string& text(Lang l) const { return l == Lang::en ? text_en : text_tr; }
};

// A failure with the standard text for its code.
ApiError api_error(int status, const std::string& code);
// Bad input with a text that names the problem.
ApiError bad_input(const std::string& tr, const std::string& en);
// A 400 that names the field: "'field' " before each text.
ApiError field_error(const std::string& field, const std::string& tr, const std::string& en);

// Standard text of a code in a language ("Hata" when unknown).
std::string error_text(const std::string& code, Lang lang);

}  // namespace ov
