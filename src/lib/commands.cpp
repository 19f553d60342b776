#include "lib/commands.h"

#include <atomic>
#include <exception>
#include <memory>

namespace orvane {

namespace {
// Args::raw returns a reference, so a missing key needs a null that outlives the call.
const Json kNull = nullptr;

bool type_ok(ArgType t, const Json& v) {
  switch (t) {
    case ArgType::Text: return v.is_string();
    case ArgType::Bool: return v.is_boolean();
    case ArgType::U32:
      if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 0xFFFFFFFFull;
      // The JSON library keeps signed and unsigned integers apart, and a non-negative value built
      // from a signed C++ integer is stored as signed; both forms are therefore accepted.
      if (v.is_number_integer()) return v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 0xFFFFFFFFll;
      return false;
    case ArgType::U64:
      if (v.is_number_unsigned()) return true;
      if (v.is_number_integer()) return v.get<std::int64_t>() >= 0;
      return false;
    case ArgType::Number: return v.is_number();
    case ArgType::Object: return v.is_object();
    case ArgType::Any: return true;
    case ArgType::Bytes4096:
      if (!v.is_array() || v.size() != 4096) return false;
      for (const auto& b : v) {
        // The integer check comes first because get would truncate 1.5 to 1 and let it pass as a
        // byte.
        if (!type_ok(ArgType::U32, b) || b.get<std::uint64_t>() > 255) return false;
      }
      return true;
  }
  return false;
}
}  // namespace

bool Args::has(const std::string& key) const {
  auto it = obj_.find(key);
  return it != obj_.end() && !it->is_null();
}
const Json& Args::raw(const std::string& key) const {
  auto it = obj_.find(key);
  return it == obj_.end() ? kNull : *it;
}
// Throws when the key is missing or not a string; within a handler, dispatch turns that into a 400
// reply.
std::string Args::text(const std::string& key) const { return raw(key).get<std::string>(); }
std::optional<std::string> Args::opt_text(const std::string& key) const {
  if (!has(key)) return std::nullopt;
  return raw(key).get<std::string>();
}
bool Args::boolean(const std::string& key) const { return raw(key).get<bool>(); }
std::uint64_t Args::u64(const std::string& key) const {
  const Json& v = raw(key);
  return v.is_number_unsigned() ? v.get<std::uint64_t>() : static_cast<std::uint64_t>(v.get<std::int64_t>());
}
std::optional<double> Args::opt_number(const std::string& key) const {
  if (!has(key)) return std::nullopt;
  return raw(key).get<double>();
}

void CommandTable::add(CommandSpec spec) {
  // The name is copied first because spec itself is moved into the table. Adding a name again
  // replaces the earlier command.
  std::string name = spec.name;
  commands_.insert_or_assign(std::move(name), std::move(spec));
}

const CommandSpec* CommandTable::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [n, _] : commands_) out.push_back(n);
  return out;
}

// Returns the first problem found, or nullopt when the arguments fit. Keys the command does not
// declare are ignored.
std::optional<std::string> CommandTable::check(const CommandSpec& spec, const Json& args) {
  if (!args.is_object()) return std::string(kBadArguments) + ": bağımsız değişkenler bir nesne olmalı";
  for (const auto& a : spec.args) {
    auto it = args.find(a.key);
    bool missing = it == args.end();
    bool is_null = !missing && it->is_null();
    if (missing || is_null) {
      if (a.optional || a.type == ArgType::Any) continue;  // "any JSON or null": missing is null
      // Nullable accepts an explicit null but still requires the key; optional accepts either.
      if (is_null && a.nullable) continue;
      return std::string(kBadArguments) + ": '" + a.key + "' eksik";
    }
    if (!type_ok(a.type, *it)) return std::string(kBadArguments) + ": '" + a.key + "' türü yanlış";
  }
  return std::nullopt;
}

Reply to_reply(const Outcome& o) {
  if (o.ok) return Reply{200, o.value};
  return Reply{400, Json{{"error", o.error}}};
}

void dispatch(const CommandTable& table, const Executors& exec, const Caller& caller, const std::string& name,
              Json args, const std::function<void(Reply)>& done) {
  const CommandSpec* spec = table.find(name);
  if (!spec) {
    done(Reply{404, Json{{"error", kUnknownCommand}}});
    return;
  }
  if (spec->allowed && !spec->allowed(caller.label)) {
    done(Reply{403, Json{{"error", kNotAllowed}}});
    return;
  }
  if (auto err = CommandTable::check(*spec, args)) {
    done(Reply{422, Json{{"error", *err}}});
    return;
  }
  if (spec->thread == Thread::Deferred) {
    // A handler that throws after handing its completion on must not answer twice.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto once = [answered, done](Outcome o) {
      if (!answered->exchange(true)) done(to_reply(o));
    };
    try {
      spec->deferred(caller, Args(std::move(args)), once);
    } catch (const std::exception&) {
      once(Outcome::reject("Geçersiz istek"));
    }
    return;
  }
  // The arguments move along rather than being copied: a body may hold tens of megabytes.
  auto run = [spec, caller, args = Args(std::move(args)), done] {
    Outcome o;
    try {
      o = spec->handler(caller, args);
    } catch (const std::exception&) {
      o = Outcome::reject("Geçersiz istek");
    }
    done(to_reply(o));
  };
  if (spec->thread == Thread::UI || !exec.run_async) {
    run();
  } else {
    exec.run_async(std::move(run));
  }
}

}  // namespace orvane
