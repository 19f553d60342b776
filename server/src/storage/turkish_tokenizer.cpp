#include "storage/turkish_tokenizer.h"

#include <string_view>

#include "util/text.h"

namespace ov {

namespace {

fts5_api* fts5_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(st, 1, reinterpret_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(st);
  sqlite3_finalize(st);
  return api;
}

// One instance wraps one unicode61 instance.
struct Turkish {
  fts5_tokenizer inner_api;
  Fts5Tokenizer* inner = nullptr;
};

struct Pass {
  void* ctx;
  int (*token)(void*, int, const char*, int, int, int);
  std::string folded;
};

int fold_token(void* p, int flags, const char* tok, int n, int start, int end) {
  auto* pass = static_cast<Pass*>(p);
  // unicode61 lower-cases and strips accents but keeps the dotless ı (and, as Unicode's
  // simple folding has none, İ); the Turkish fold maps both to "i".
  pass->folded = fold_turkish(std::string_view(tok, static_cast<size_t>(n)));
  return pass->token(pass->ctx, flags, pass->folded.data(), static_cast<int>(pass->folded.size()), start, end);
}

int create(void* ctx, const char**, int, Fts5Tokenizer** out) {
  auto* api = static_cast<fts5_api*>(ctx);
  auto* t = new Turkish();
  void* uctx = nullptr;
  int rc = api->xFindTokenizer(api, "unicode61", &uctx, &t->inner_api);
  if (rc == SQLITE_OK) {
    const char* args[] = {"remove_diacritics", "2"};
    rc = t->inner_api.xCreate(uctx, args, 2, &t->inner);
  }
  if (rc != SQLITE_OK) {
    delete t;
    return rc;
  }
  *out = reinterpret_cast<Fts5Tokenizer*>(t);
  return SQLITE_OK;
}

void destroy(Fts5Tokenizer* p) {
  auto* t = reinterpret_cast<Turkish*>(p);
  if (t->inner) t->inner_api.xDelete(t->inner);
  delete t;
}

int tokenize(Fts5Tokenizer* p, void* ctx, int flags, const char* text, int n,
             int (*token)(void*, int, const char*, int, int, int)) {
  auto* t = reinterpret_cast<Turkish*>(p);
  Pass pass{ctx, token, {}};
  return t->inner_api.xTokenize(t->inner, &pass, flags, text, n, fold_token);
}

}  // namespace

bool register_turkish_tokenizer(sqlite3* db) {
  fts5_api* api = fts5_of(db);
  if (!api) return false;
  fts5_tokenizer tk{create, destroy, tokenize};
  return api->xCreateTokenizer(api, "ov_turkish", api, &tk, nullptr) == SQLITE_OK;
}

std::string turkish_tokens(sqlite3* db, const std::string& text) {
  fts5_api* api = fts5_of(db);
  if (!api) return "";
  void* ctx = nullptr;
  fts5_tokenizer tk;
  if (api->xFindTokenizer(api, "ov_turkish", &ctx, &tk) != SQLITE_OK) return "";
  Fts5Tokenizer* inst = nullptr;
  if (tk.xCreate(ctx, nullptr, 0, &inst) != SQLITE_OK) return "";
  std::string out;
  tk.xTokenize(inst, &out, FTS5_TOKENIZE_DOCUMENT, text.data(), static_cast<int>(text.size()),
               [](void* o, int, const char* w, int n, int, int) {
                 auto* s = static_cast<std::string*>(o);
                 if (!s->empty()) *s += ' ';
                 s->append(w, static_cast<size_t>(n));
                 return SQLITE_OK;
               });
  tk.xDelete(inst);
  return out;
}

}  // namespace ov
