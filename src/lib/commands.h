#pragma once
// The command surface: a table of named host commands, each with its argument
// schema and the thread it runs on, and the dispatcher that checks a call
// against the table before anything of the command runs.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {

using Json = nlohmann::json;

enum class ArgType {
  Text,       // JSON string
  Bool,       // JSON boolean
  U32,        // unsigned integer that fits 32 bits
  U64,        // unsigned integer
  Number,     // any JSON number
  Object,     // JSON object
  Any,        // any JSON value, null included
  Bytes4096,  // array of exactly 4096 integers 0..255
};

struct ArgSpec {
  std::string key;
  ArgType type;
  bool optional = false;  // missing or null both mean "not given"
  bool nullable = false;  // a required argument that may be null (present, value null)
};

// Where a command runs. UI: on the UI thread. Async: on a worker, which it
// may hold for as long as it waits. Deferred: the handler only starts the work
// and returns at once, on whatever thread dispatches the call (the UI thread,
// or a shell's own thread, which may dispatch these without the UI thread);
// the work answers later through its completion, from any thread.
enum class Thread { UI, Async, Deferred };

// The arguments of a call, already checked against the schema.
class Args {
 public:
  explicit Args(Json obj) : obj_(std::move(obj)) {}
  bool has(const std::string& key) const;  // present and not null
  const Json& raw(const std::string& key) const;
  std::string text(const std::string& key) const;
  std::optional<std::string> opt_text(const std::string& key) const;
  bool boolean(const std::string& key) const;
  std::uint64_t u64(const std::string& key) const;
  std::optional<double> opt_number(const std::string& key) const;
  const Json& json() const { return obj_; }

 private:
  Json obj_;
};

// What a command ends with: a JSON result or one Turkish sentence.
struct Outcome {
  bool ok = true;
  Json value;
  std::string error;
  static Outcome result(Json v) { return Outcome{true, std::move(v), {}}; }
  static Outcome reject(std::string text) { return Outcome{false, nullptr, std::move(text)}; }
};

// The calling window, as the window shell identified it (never from the page's words).
struct Caller {
  std::string label;
};

using Handler = std::function<Outcome(const Caller&, const Args&)>;
// Called once with the command's end, from any thread.
using Completion = std::function<void(Outcome)>;
// Must not block, and must not touch what only the UI thread may.
using DeferredHandler = std::function<void(const Caller&, const Args&, Completion)>;

// The largest request bodies the bridge reads, in bytes. A command body is at
// most save_bytes with a file at its own limit of 40 MiB in Base64
// (55 924 056 characters) and the file name; an attachment upload through
// `api` (25 MiB of attachments in Base64, 34 952 536 characters, and the mail)
// stays below that. An event payload is at most a send or a compose handed
// between windows: its attachments up to the same 25 MiB in Base64 and about
// 7 MB for the mail's own text.
inline constexpr std::size_t kBridgeBodyMax = (41943040 + 2) / 3 * 4 + 65536;
inline constexpr std::size_t kEventBodyMax = 41943040;

struct CommandSpec {
  std::string name;
  std::vector<ArgSpec> args;
  Thread thread = Thread::UI;
  Handler handler;
  // Which windows may call it; empty means every window of the program.
  // Called on the dispatching thread (see Thread::Deferred).
  std::function<bool(const std::string& label)> allowed;
  std::size_t max_body = kBridgeBodyMax;
  DeferredHandler deferred{};  // in place of `handler` for Thread::Deferred
};

// What the bridge answers, in the bridge protocol's terms.
struct Reply {
  // 200 result, 404 unknown command, 422 bad arguments, 400 command error,
  // 403 not allowed, 413 body too large, 415 body not sent as JSON
  int status = 200;
  Json body;         // the result, or {"error": text}
};

// Bridge's own rejection texts.
inline constexpr const char* kUnknownCommand = "Bilinmeyen komut";
inline constexpr const char* kNotAllowed = "Bu pencere bu işlemi kullanamaz";
inline constexpr const char* kBadArguments = "Geçersiz komut bağımsız değişkenleri";
inline constexpr const char* kBodyTooLarge = "İstek çok büyük";
inline constexpr const char* kBodyNotJson = "İstek JSON olarak gönderilmeli";

class CommandTable {
 public:
  // Adds or replaces a command. Registration happens at start-up, before any window exists.
  void add(CommandSpec spec);
  const CommandSpec* find(const std::string& name) const;  // exact, case-sensitive
  std::vector<std::string> names() const;

  // Checks args against the schema. Returns an error text for the bridge, or nullopt.
  static std::optional<std::string> check(const CommandSpec& spec, const Json& args);

 private:
  std::map<std::string, CommandSpec> commands_;
};

// Posts work to the UI thread / the worker pool. Supplied by the host.
struct Executors {
  std::function<void(std::function<void()>)> run_async;
};

// Dispatches one call. `done` is invoked exactly once: synchronously for UI
// commands and refusals, from a worker thread for async commands, from
// wherever the work ends for deferred ones.
// Must be called on the UI thread, except for a deferred command.
void dispatch(const CommandTable& table, const Executors& exec, const Caller& caller, const std::string& name,
              Json args, const std::function<void(Reply)>& done);

Reply to_reply(const Outcome& o);

}  // namespace orvane
