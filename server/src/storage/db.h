#pragma once
// A small SQLite layer: pooled connections, cached statements, one writer at a time.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ov {

struct DbError : std::runtime_error {
  int rc;
  DbError(const std::string& m, int c) : std::runtime_error(m), rc(c) {}
};

class Stmt {
 public:
  explicit Stmt(sqlite3_stmt* s) : s_(s) {}
  Stmt(Stmt&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
  Stmt(const Stmt&) = delete;
  ~Stmt();

  Stmt& bind(int i, int64_t v);
  Stmt& bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
  Stmt& bind(int i, bool v) { return bind(i, static_cast<int64_t>(v ? 1 : 0)); }
  Stmt& bind(int i, std::string_view v);
  Stmt& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Stmt& bind_blob(int i, std::string_view v);
  Stmt& bind_null(int i);
  Stmt& bind(int i, const std::optional<std::string>& v) { return v ? bind(i, *v) : bind_null(i); }
  Stmt& bind(int i, const std::optional<int64_t>& v) { return v ? bind(i, *v) : bind_null(i); }

  // Binds all arguments from position 1.
  template <class... A>
  Stmt& args(A&&... a) {
    int i = 1;
    (bind(i++, std::forward<A>(a)), ...);
    return *this;
  }

  bool step();   // true when a row is available
  void run();    // steps to the end
  int64_t i64(int col) const;
  std::string text(int col) const;
  std::optional<std::string> opt_text(int col) const;
  bool is_null(int col) const;

 private:
  sqlite3_stmt* s_;
};

class Conn {
 public:
  explicit Conn(const std::string& path);
  ~Conn();
  Conn(const Conn&) = delete;

  void exec(const std::string& sql);
  Stmt prepare(const char* sql);  // cached per connection; sql must be a literal
  int64_t last_insert_id() const { return sqlite3_last_insert_rowid(db_); }
  int changes() const { return sqlite3_changes(db_); }
  sqlite3* raw() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

class Db {
 public:
  explicit Db(std::string path);
  ~Db();

  template <class F>
  auto read(F&& f) {
    Lease l(*this);
    return f(*l.c);
  }

  // Runs f inside BEGIN IMMEDIATE ... COMMIT; an exception rolls back.
  template <class F>
  auto write(F&& f) {
    std::lock_guard lk(write_mu_);
    Lease l(*this);
    l.c->exec("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(f(*l.c))>) {
        f(*l.c);
        l.c->exec("COMMIT");
      } else {
        auto r = f(*l.c);
        l.c->exec("COMMIT");
        return r;
      }
    } catch (...) {
      try { l.c->exec("ROLLBACK"); } catch (...) {}
      throw;
    }
  }

  int schema_version();
  // Writes the WAL back into the database and closes every connection.
  void close();
  const std::string& path() const { return path_; }

 private:
  struct Lease {
    Db& db;
    std::unique_ptr<Conn> c;
    explicit Lease(Db& d);
    ~Lease();
  };
  std::string path_;
  std::mutex pool_mu_;
  std::vector<std::unique_ptr<Conn>> pool_;
  std::mutex write_mu_;
  bool closed_ = false;
};

// Applies the numbered schema migrations that the database has not seen yet.
void migrate(Db& db);
int latest_schema_version();

}  // namespace ov
