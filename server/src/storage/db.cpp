#include "storage/db.h"

#include "storage/turkish_tokenizer.h"
#include "util/text.h"

namespace ov {

// ov_fold(text): the text lower-cased the Turkish way with Turkish letters and accents folded,
// for case-insensitive matching of what users type (NULL stays NULL).
static void sql_fold(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // The text call must come first: it may convert the value to UTF-8, and the byte count below has
  // to be that of the converted form.
  auto p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  int n = sqlite3_value_bytes(argv[0]);
  std::string out = fold_turkish(std::string_view(p ? p : "", static_cast<size_t>(n)));
  sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

static void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
    throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)), rc);
}

// A reset keeps the bound values, so they are cleared separately for the next user of the cached
// statement. The handle is not finalized here because the Conn cache owns it. A moved-from Stmt
// holds null and does nothing.
Stmt::~Stmt() {
  if (s_) {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
}

Stmt& Stmt::bind(int i, int64_t v) {
  check(sqlite3_db_handle(s_), sqlite3_bind_int64(s_, i, v), "bind");
  return *this;
}
Stmt& Stmt::bind(int i, std::string_view v) {
  check(sqlite3_db_handle(s_),
        sqlite3_bind_text64(s_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8), "bind");
  return *this;
}
Stmt& Stmt::bind_blob(int i, std::string_view v) {
  check(sqlite3_db_handle(s_), sqlite3_bind_blob64(s_, i, v.data(), v.size(), SQLITE_TRANSIENT),
        "bind");
  return *this;
}
Stmt& Stmt::bind_null(int i) {
  check(sqlite3_db_handle(s_), sqlite3_bind_null(s_, i), "bind");
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DbError(std::string("step: ") + sqlite3_errmsg(sqlite3_db_handle(s_)), rc);
}
void Stmt::run() {
  while (step()) {
  }
}
int64_t Stmt::i64(int col) const { return sqlite3_column_int64(s_, col); }
std::string Stmt::text(int col) const {
  // SQLite returns a null pointer for a zero-length value as well as for NULL, so both become an
  // empty string; opt_text tells them apart.
  auto p = sqlite3_column_blob(s_, col);
  int n = sqlite3_column_bytes(s_, col);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}
std::optional<std::string> Stmt::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}
bool Stmt::is_null(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }

Conn::Conn(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string m = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("cannot open database " + path + ": " + m, rc);
  }
  sqlite3_busy_timeout(db_, 10000);
  sqlite3_create_function_v2(db_, "ov_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sql_fold, nullptr,
                             nullptr, nullptr);
  register_turkish_tokenizer(db_);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA foreign_keys=ON");
  exec("PRAGMA synchronous=NORMAL");
}

Conn::~Conn() {
  // Statements go first, since sqlite3_close refuses to close a connection that still has
  // unfinalized ones.
  for (auto& [k, s] : cache_) sqlite3_finalize(s);
  if (db_) sqlite3_close(db_);
}

void Conn::exec(const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string m = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw DbError(m, rc);
  }
}

// The cache compares the pointer, not the characters, so a reused buffer would find the wrong
// statement. Two live Stmts from the same literal share one handle, and destroying either resets
// the other.
Stmt Conn::prepare(const char* sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) return Stmt(it->second);
  sqlite3_stmt* s = nullptr;
  check(db_, sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr), sql);
  cache_.emplace(sql, s);
  return Stmt(s);
}

Db::Db(std::string path) : path_(std::move(path)) {
  Lease l(*this);  // fail early when the file cannot be opened
}

Db::~Db() { close(); }

Db::Lease::Lease(Db& d) : db(d) {
  {
    std::lock_guard lk(d.pool_mu_);
    if (d.closed_) throw DbError("database closed", SQLITE_MISUSE);
    if (!d.pool_.empty()) {
      c = std::move(d.pool_.back());
      d.pool_.pop_back();
    }
  }
  // Opening happens outside the lock so that a slow open does not hold up other leases.
  if (!c) c = std::make_unique<Conn>(d.path_);
}

Db::Lease::~Lease() {
  std::lock_guard lk(db.pool_mu_);
  if (!db.closed_) db.pool_.push_back(std::move(c));
}

int Db::schema_version() {
  return read([](Conn& c) {
    c.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    auto s = c.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_version");
    s.step();
    return static_cast<int>(s.i64(0));
  });
}

void Db::close() {
  // Waits for a running write to finish. Readers are not waited for: closed_ keeps their
  // connections out of the pool, so each one closes when its lease ends.
  std::lock_guard wl(write_mu_);
  std::vector<std::unique_ptr<Conn>> conns;
  {
    std::lock_guard lk(pool_mu_);
    if (closed_) return;
    closed_ = true;
    conns.swap(pool_);
  }
  if (!conns.empty()) {
    try {
      conns.front()->exec("PRAGMA wal_checkpoint(TRUNCATE)");
      conns.front()->exec("PRAGMA optimize");
    } catch (...) {
    }
  }
  conns.clear();
}

}  // namespace ov
