#pragma once
// A store in a temporary folder with one account (bench@orvane.test), for the in-process
// benchmarks; the folder goes with it.
#include <filesystem>
#include <string>

#include "auth/accounts.h"
#include "storage/db.h"
#include "util/crypto.h"

namespace ovb {

struct TempStore {
  std::filesystem::path dir;
  std::filesystem::path db_path;
  ov::Account account;

  explicit TempStore(const std::string& prefix) {
    ov::crypto_init();
    ov::set_argon_cost("test");
    ov::set_secret_key(std::string(32, 'b'));
    dir = std::filesystem::temp_directory_path() / (prefix + ov::random_alnum(8));
    std::filesystem::create_directories(dir);
    db_path = dir / "b.db";
    ov::Db db(db_path.string());
    ov::migrate(db);
    ov::NewAccount a;
    a.email = "bench@orvane.test";
    a.password = "Bench-Parola-1";
    account = db.write([&](ov::Conn& c) { return ov::create_account(c, a); });
  }
  ~TempStore() { std::filesystem::remove_all(dir); }
  TempStore(const TempStore&) = delete;
};

}  // namespace ovb
