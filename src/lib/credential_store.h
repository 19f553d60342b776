#pragma once
// The operating system's credential store: one value per (service, account),
// in a text form and a raw-bytes form. The size limit of the OS store is
// checked here, by our code, so that every backend refuses the same values.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvane {

// Largest value the store keeps: bytes for the raw form; for the text form,
// bytes after encoding the text as UTF-16.
inline constexpr std::size_t kCredentialValueMax = 2560;

// Bytes the text would take as UTF-16 (two per code unit; four for characters
// outside the basic plane). Invalid UTF-8 counts one unit per byte.
std::size_t utf16_byte_length(std::string_view utf8);

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // nullopt: no entry, or the store could not be read.
  std::optional<std::string> read_text(const std::string& service, const std::string& account) {
    return do_read(service, account, Form::Text);
  }
  std::optional<std::string> read_bytes(const std::string& service, const std::string& account) {
    return do_read(service, account, Form::Bytes);
  }
  // false: refused (too large) or not written.
  bool write_text(const std::string& service, const std::string& account, const std::string& value) {
    if (utf16_byte_length(value) > kCredentialValueMax) return false;
    return do_write(service, account, value, Form::Text);
  }
  bool write_bytes(const std::string& service, const std::string& account, const std::string& value) {
    if (value.size() > kCredentialValueMax) return false;
    return do_write(service, account, value, Form::Bytes);
  }
  // false: nothing deleted (no entry, or the store failed).
  bool remove(const std::string& service, const std::string& account) { return do_remove(service, account); }

  // Whether a call may wait on another process (then never call it on the UI thread).
  virtual bool may_block() const = 0;
  // A short name for diagnostics ("secret-service", "memory").
  virtual const char* kind() const = 0;

 protected:
  enum class Form { Text, Bytes };
  virtual std::optional<std::string> do_read(const std::string& service, const std::string& account, Form form) = 0;
  virtual bool do_write(const std::string& service, const std::string& account, const std::string& value,
                        Form form) = 0;
  virtual bool do_remove(const std::string& service, const std::string& account) = 0;
};

// A store that lives as long as the process: the fallback when the OS store
// does not answer, and the store of unit tests.
class MemoryCredentialStore final : public CredentialStore {
 public:
  bool may_block() const override { return false; }
  const char* kind() const override { return "memory"; }
  // Test hooks: make every call fail, or count writes.
  void set_failing(bool failing) {
    std::lock_guard lock(mu_);
    failing_ = failing;
  }
  int writes() const {
    std::lock_guard lock(mu_);
    return writes_;
  }

 protected:
  std::optional<std::string> do_read(const std::string& service, const std::string& account, Form) override {
    std::lock_guard lock(mu_);
    if (failing_) return std::nullopt;
    auto it = values_.find({service, account});
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  bool do_write(const std::string& service, const std::string& account, const std::string& value, Form) override {
    std::lock_guard lock(mu_);
    if (failing_) return false;
    ++writes_;
    values_[{service, account}] = value;
    return true;
  }
  bool do_remove(const std::string& service, const std::string& account) override {
    std::lock_guard lock(mu_);
    if (failing_) return false;
    ++writes_;
    return values_.erase({service, account}) > 0;
  }

 private:
  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, std::string> values_;
  bool failing_ = false;
  int writes_ = 0;
};

}  // namespace orvane
