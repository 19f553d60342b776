// What the compose screen asks while the user types and before a message leaves: hidden
// suggestions, recent correspondents, address-book suggestions, the suppression check and
// the sending status.
#include <algorithm>
#include <set>

#include "contacts/address_book.h"
#include "http/api.h"
#include "mail/correspondents.h"
#include "mail/sending.h"
#include "mail/suppression.h"
#include "util/clock.h"
#include "util/text.h"

namespace ov {

namespace {

constexpr size_t kMaxSuggestions = 20;
constexpr size_t kMaxQuery = 200;
// Far more suggestions than a user hides one by one.
constexpr int64_t kHiddenListLimit = 5000;

// Returns the checked kind, so a caller can validate and assign in one step. The match is exact:
// "Subj" or a missing parameter is refused.
std::string hidden_kind(const std::string& k) {
  if (k != "subj" && k != "addr")
    throw bad_input("'kind' subj ya da addr olmalı.", "'kind' must be subj or addr.");
  return k;
}

// A hidden value: trimmed, not empty, at most 300 characters for a subject and 254 for an
// address (addresses are kept in lower case).
std::string hidden_value(const std::string& kind, const std::string& raw) {
  std::string v = trim(raw);
  if (v.empty()) throw bad_input("'value' boş olamaz.", "'value' cannot be empty.");
  // The limit counts characters, not bytes, so a subject of 300 Turkish letters passes although
  // its UTF-8 form is longer.
  size_t max = kind == "addr" ? 254 : 300;
  if (!is_valid_utf8(v) || utf8_length(v) > max)
    throw bad_input("'value' en çok " + std::to_string(max) + " karakter olabilir.",
                    "'value' can have at most " + std::to_string(max) + " characters.");
  // Adding and removing both pass through here, so an address hidden in capitals can be removed in
  // small letters. A subject keeps its case.
  return kind == "addr" ? lower_ascii(v) : v;
}

// The q of a suggestion request: at least one character after trimming, at most 200.
std::string query_text(const httplib::Request& req) {
  // Trimming comes before the empty check. A q of only spaces would otherwise become an empty
  // search text, which is found in every name.
  std::string q = trim(req.get_param_value("q"));
  if (q.empty()) throw bad_input("'q' en az 1 karakter olmalı.", "'q' must have at least 1 character.");
  if (!is_valid_utf8(q) || utf8_length(q) > kMaxQuery)
    throw bad_input("'q' en çok 200 karakter olabilir.", "'q' can have at most 200 characters.");
  return q;
}

// The addresses of a contact in the order of its record, then any only the index knows.
std::vector<std::string> contact_addresses(const std::string& json_text, const std::string& indexed) {
  std::vector<std::string> out;
  // Duplicates are judged on the trimmed, lower-case form, and the first one keeps its place. A
  // record with B, A and an index with a, b, c give b, a, c.
  auto add = [&](const std::string& a) {
    std::string l = lower_ascii(trim(a));
    if (!l.empty() && std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
  };
  // With exceptions turned off, broken JSON becomes a discarded value that is not an object, so
  // the contact still offers its indexed addresses.
  auto j = json::parse(json_text, nullptr, false);
  if (j.is_object() && j.contains("emails") && j["emails"].is_array())
    for (auto& e : j["emails"])
      if (e.is_object() && e.contains("value") && e["value"].is_string()) add(e["value"].get<std::string>());
  // The space matches the separator given to group_concat in the two queries below; change them
  // together.
  for (auto& a : split(indexed, ' ')) add(a);
  return out;
}

}  // namespace

void Api::install_suggest(httplib::Server& svr) {
  // ---- hidden suggestions ----
  on_account(svr, "GET", "/suggest-hidden", [this](AccountRequest& ar) {
    std::string kind = hidden_kind(ar.req.get_param_value("kind"));
    json values = ctx_.db.read([&](Conn& c) {
      json v = json::array();
      auto s = c.prepare(
          "SELECT value FROM suggest_hidden WHERE account_id = ? AND kind = ? ORDER BY created_at, rowid LIMIT ?");
      s.args(ar.account.id, kind, kHiddenListLimit);
      while (s.step()) v.push_back(s.text(0));
      return v;
    });
    send_json(ar.res, 200, {{"values", values}});
  });
  on_account(svr, "POST", "/suggest-hidden", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"kind", "value"});
    std::string kind = hidden_kind(req_string(body, "kind", 10));
    std::string value = hidden_value(kind, req_string(body, "value", 1000));
    ctx_.db.write([&](Conn& c) {
      c.prepare("INSERT OR IGNORE INTO suggest_hidden(account_id, kind, value, created_at) VALUES (?,?,?,?)")
          .args(ar.account.id, kind, value, server_clock().now_ms())
          .run();
    });
    send_no_content(ar.res);
  });
  on_account(svr, "DELETE", "/suggest-hidden", [this](AccountRequest& ar) {
    std::string kind = hidden_kind(ar.req.get_param_value("kind"));
    std::string value = hidden_value(kind, ar.req.get_param_value("value"));
    ctx_.db.write([&](Conn& c) {
      c.prepare("DELETE FROM suggest_hidden WHERE account_id = ? AND kind = ? AND value = ?")
          .args(ar.account.id, kind, value)
          .run();
    });
    send_no_content(ar.res);
  });

  // ---- recent correspondents ----
  on_account(svr, "GET", "/contacts", [this](AccountRequest& ar) {
    std::string q = fold_turkish(query_text(ar.req));
    json out = ctx_.db.read([&](Conn& c) {
      json l = json::array();
      for (auto& r : recent_correspondents(c, ar.account.id, ar.account.email, q, kMaxSuggestions))
        l.push_back({{"address", r.address}, {"name", r.name}});
      return l;
    });
    send_json(ar.res, 200, {{"contacts", out}});
  });

  // ---- address-book suggestions: contacts, then groups, then recent correspondents ----
  on_account(svr, "GET", "/addressbook/suggest", [this](AccountRequest& ar) {
    std::string q = fold_turkish(query_text(ar.req));
    fill_contact_keys(ctx_.db, ar.account.id);
    json items = ctx_.db.read([&](Conn& c) {
      json out = json::array();
      std::set<std::string> listed;
      struct Hit {
        bool prefix;
        std::string sort, name, address;
      };
      std::vector<Hit> hits;
      auto s = c.prepare(
          "SELECT c.display_name, c.json, (SELECT group_concat(e.address, ' ') FROM contact_emails e "
          "WHERE e.contact_id = c.id) FROM contacts c WHERE c.account_id = ? AND instr(c.search_key, ?) > 0 LIMIT 2000");
      // The search key holds the folded name and every address, so it finds all the
      // candidates below without reading each contact's record.
      s.args(ar.account.id, q);
      while (s.step()) {
        std::string name = s.text(0), fname = fold_turkish(name);
        bool name_hit = fname.find(q) != std::string::npos;
        for (auto& a : contact_addresses(s.text(1), s.text(2))) {
          if (!name_hit && a.find(q) == std::string::npos) continue;
          bool prefix = fname.rfind(q, 0) == 0 || a.rfind(q, 0) == 0;
          hits.push_back({prefix, turkish_sort_key(name.empty() ? a : name), name == a ? "" : name, a});
        }
      }
      std::stable_sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) {
        if (x.prefix != y.prefix) return x.prefix;
        return x.sort < y.sort;
      });
      for (auto& h : hits) {
        if (out.size() >= kMaxSuggestions) break;
        if (!listed.insert(h.address).second) continue;
        out.push_back({{"kind", "contact"}, {"address", h.address}, {"name", h.name}, {"groupId", nullptr}, {"members", nullptr}});
      }
      auto g = c.prepare("SELECT id, name FROM contact_groups WHERE account_id = ? ORDER BY name, id LIMIT ?");
      g.args(ar.account.id, static_cast<int64_t>(kMaxGroups));
      std::vector<std::pair<std::string, std::string>> groups;
      while (g.step())
        if (fold_turkish(g.text(1)).find(q) != std::string::npos) groups.emplace_back(g.text(0), g.text(1));
      for (auto& [gid, gname] : groups) {
        if (out.size() >= kMaxSuggestions) break;
        json members = json::array();
        auto m = c.prepare(
            "SELECT c.json, (SELECT group_concat(e.address, ' ') FROM contact_emails e WHERE e.contact_id = c.id) "
            "FROM contact_group_members gm JOIN contacts c ON c.id = gm.contact_id WHERE gm.group_id = ? "
            "ORDER BY c.display_name, c.id LIMIT ?");
        m.args(gid, static_cast<int64_t>(kMaxContacts));
        while (m.step()) {
          auto addrs = contact_addresses(m.text(0), m.text(1));
          if (!addrs.empty() && std::find(members.begin(), members.end(), json(addrs.front())) == members.end())
            members.push_back(addrs.front());
        }
        if (members.empty()) continue;
        out.push_back({{"kind", "group"}, {"address", nullptr}, {"name", gname}, {"groupId", gid}, {"members", members}});
      }
      if (out.size() < kMaxSuggestions)
        for (auto& r : recent_correspondents(c, ar.account.id, ar.account.email, q, kMaxSuggestions + listed.size())) {
          if (out.size() >= kMaxSuggestions) break;
          if (!listed.insert(r.address).second) continue;
          out.push_back({{"kind", "recent"}, {"address", r.address}, {"name", r.name}, {"groupId", nullptr}, {"members", nullptr}});
        }
      return out;
    });
    send_json(ar.res, 200, {{"items", items}});
  });

  // ---- suppression check ----
  on_account(svr, "POST", "/suppression-check", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"recipients"});
    auto it = body.find("recipients");
    if (it == body.end() || !it->is_array())
      throw bad_input("'recipients' bir adres listesi olmalı.", "'recipients' must be a list of addresses.");
    if (it->size() > 100)
      throw bad_input("Tek istekte en çok 100 alıcı denetlenebilir.", "At most 100 recipients can be checked in one request.");
    std::vector<std::string> addrs;
    for (auto& v : *it) {
      if (!v.is_string() || v.get<std::string>().size() > 1000)
        throw bad_input("'recipients' yalnız adres içermeli.", "'recipients' must hold addresses only.");
      std::string a = lower_ascii(trim(v.get<std::string>()));
      if (std::find(addrs.begin(), addrs.end(), a) == addrs.end()) addrs.push_back(a);
    }
    json out = ctx_.db.read([&](Conn& c) {
      json l = json::array();
      for (auto& a : addrs)
        if (auto s = find_suppression(c, a))
          l.push_back({{"address", s->address}, {"reason", suppression_reason_text(s->reason, ar.caller.lang)}});
      return l;
    });
    send_json(ar.res, 200, {{"suppressed", out}});
  });

  // ---- sending status ----
  on_account(svr, "GET", "/sending-status", [this](AccountRequest& ar) {
    json out = ctx_.db.read([&](Conn& c) { return sending_status(c, ar.account, server_clock().now_ms()); });
    send_json(ar.res, 200, out);
  });
}

}  // namespace ov
