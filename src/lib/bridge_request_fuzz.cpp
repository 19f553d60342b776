// Fuzz target: a bridge request as a shell hands it to the host — command
// name, content type and body — through the real command table's checks.
// Input: the name, a line break, the content type, a line break, the body.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/bounded_json.h"
#include "lib/builtin_commands.h"
#include "lib/credential_store.h"
#include "lib/file_commands.h"
#include "lib/host.h"
#include "lib/service_commands.h"

namespace {

orvane::Host& host() {
  static orvane::Host* h = [] {
    auto* made = new orvane::Host(orvane::AppConfig{}, orvane::AssetTable{});
    made->set_credentials(std::make_unique<orvane::MemoryCredentialStore>());
    // The commands of the portable core with their real argument schemas;
    // their handlers are then replaced by refusals, so that what the bridge
    // checks is fuzzed and nothing reaches the network or the disk.
    orvane::register_window_commands(*made);
    orvane::register_shell_operations(*made);
    orvane::register_service_commands(*made);
    orvane::register_file_commands(*made, [](const std::string&, const std::string&, const std::string&) {});
    auto& table = made->commands();
    for (const auto& name : table.names()) {
      orvane::CommandSpec spec = *table.find(name);
      spec.handler = [](const orvane::Caller&, const orvane::Args&) { return orvane::Outcome::reject("fuzz"); };
      table.add(std::move(spec));
    }
    return made;
  }();
  return *h;
}

// Nesting of a value, walked without recursion.
int depth_of(const nlohmann::json& root) {
  int deepest = 0;
  std::vector<std::pair<const nlohmann::json*, int>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [v, d] = stack.back();
    stack.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, d);
    for (const auto& child : *v) stack.emplace_back(&child, d + 1);
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto first = in.find('\n');
  if (first == std::string_view::npos) return 0;
  auto second = in.find('\n', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string name(in.substr(0, first));
  const std::string body(in.substr(second + 1));

  // The reader alone: what it gives back is within the bound and writes out
  // to a text it reads back the same.
  orvane::ParsedJson parsed = orvane::parse_bounded_json(body);
  if (parsed.ok() != !parsed.value.is_discarded()) std::abort();
  if (parsed.ok()) {
    if (depth_of(parsed.value) > orvane::kJsonMaxDepth) std::abort();
    std::string text = parsed.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    orvane::ParsedJson again = orvane::parse_bounded_json(text);
    if (!again.ok()) std::abort();
  }

  // The whole entry point: one answer, always in the bridge's terms.
  std::promise<orvane::Reply> answer;
  auto reply = answer.get_future();
  orvane::BridgeBody request{std::string(in.substr(first + 1, second - first - 1)), body, false};
  host().bridge_call("main", name, std::move(request), [&](orvane::Reply r) { answer.set_value(std::move(r)); });
  orvane::Reply r = reply.get();
  switch (r.status) {
    case 200: case 400: case 403: case 404: case 413: case 415: case 422: break;
    default: std::abort();
  }
  if (r.status != 200 && !(r.body.is_object() && r.body.contains("error") && r.body["error"].is_string())) std::abort();
  if (parsed.fault == orvane::JsonFault::TooDeep && r.status == 200) std::abort();
  return 0;
}
