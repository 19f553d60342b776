// Identities, signature preferences and images, the shared company signature and templates
// over real TLS: the first identity made from the account, the limits, defaults passing on,
// sanitised signatures, one-time moves of local templates and the public icon addresses.
#include <gtest/gtest.h>

#include "harness.h"
#include "util/text.h"

using ovt::json;

namespace {

class IdentitiesApiTest : public ovt::TwoAccountsTest {
 protected:
  json answer() {
    auto r = call("GET", "/identities");
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body;
  }
  json identity(const std::string& name, json extra = json::object()) {
    json body = {{"name", name}, {"organization", ""}, {"replyTo", json::array()}, {"bcc", json::array()}, {"signature", {{"mode", "none"}}}};
    body.update(extra);
    return body;
  }
};

TEST_F(IdentitiesApiTest, TheAccountStartsWithOneDefaultIdentityAndPrefs) {
  json a = answer();
  ASSERT_EQ(a["identities"].size(), 1u);
  EXPECT_TRUE(a["identities"][0]["isDefault"].get<bool>());
  EXPECT_EQ(a["identities"][0]["signature"]["mode"], "none");
  EXPECT_EQ(a["prefs"], (json{{"sigOnReply", false}, {"sigAboveQuote", true}, {"sigSeparator", false}, {"localSigMigrated", false}}));
  EXPECT_EQ(a["domainSignature"]["mode"], "off");
  EXPECT_EQ(a["identities"], answer()["identities"]) << "the first identity is made once";
  // Another account's identities stay out of reach.
  EXPECT_EQ(srv->api("GET", "/v1/accounts/" + ekin_id + "/identities", std::nullopt, token).status, 403);
}

TEST_F(IdentitiesApiTest, CreateUpdateDefaultAndDelete) {
  auto r = call("POST", "/identities",
                identity("Deniz · Atlas", {{"organization", "Atlas Yazılım"},
                                          {"replyTo", {" proje@orvane.test ", "PROJE@orvane.test"}},
                                          {"bcc", {"arsiv@orvane.test"}},
                                          {"signature", {{"mode", "html"}, {"html", "<b>Deniz</b><script>alert(1)</script><img src=x onerror=alert(1)>"}}}}));
  ASSERT_EQ(r.status, 201) << r.raw;
  std::string id = r.body["id"];
  EXPECT_EQ(r.body["replyTo"], json::array({"proje@orvane.test"})) << "trimmed, each address once";
  std::string html = r.body["signature"]["html"];
  EXPECT_NE(html.find("<b>Deniz</b>"), std::string::npos);
  EXPECT_EQ(html.find("script"), std::string::npos);
  EXPECT_EQ(html.find("onerror"), std::string::npos);

  json builder = {{"v", 2}, {"name", "Deniz"}, {"template", "t3"}};
  EXPECT_EQ(call("PUT", "/identities/" + id, identity("Deniz A.", {{"signature", {{"mode", "builder"}, {"builder", builder}}}})).status, 204);
  EXPECT_EQ(call("POST", "/identities/" + id + "/default").status, 204);
  json a = answer();
  ASSERT_EQ(a["identities"].size(), 2u);
  EXPECT_FALSE(a["identities"][0]["isDefault"].get<bool>());
  EXPECT_TRUE(a["identities"][1]["isDefault"].get<bool>());
  EXPECT_EQ(a["identities"][1]["signature"]["builder"], builder);
  EXPECT_EQ(a["identities"][1]["name"], "Deniz A.");

  // Deleting the default passes it on; the last identity stays.
  EXPECT_EQ(call("DELETE", "/identities/" + id).status, 204);
  a = answer();
  ASSERT_EQ(a["identities"].size(), 1u);
  EXPECT_TRUE(a["identities"][0]["isDefault"].get<bool>());
  auto last = call("DELETE", "/identities/" + a["identities"][0]["id"].get<std::string>());
  EXPECT_EQ(last.status, 409);
  EXPECT_EQ(answer()["identities"].size(), 1u);
  EXPECT_EQ(call("PUT", "/identities/nope", identity("x")).status, 404);
  EXPECT_EQ(as_ekin("DELETE", "/identities/" + a["identities"][0]["id"].get<std::string>()).status, 404)
      << "an identity of another account is not found";
}

TEST_F(IdentitiesApiTest, BadBodiesAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    json body;
  } cases[] = {
      {"unknown field", identity("x", {{"extra", 1}})},
      {"name with a line break", identity("Deniz\r\nBcc: x@y.example")},
      {"name too long", identity(std::string(101, 'a'))},
      {"bad reply-to", identity("x", {{"replyTo", {"yok"}}})},
      {"bad mode", identity("x", {{"signature", {{"mode", "fancy"}}}})},
      {"builder not an object", identity("x", {{"signature", {{"mode", "builder"}, {"builder", "x"}}}})},
  };
  for (auto& c : cases) {
    auto r = call("POST", "/identities", c.body);
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.raw;
    EXPECT_FALSE(r.body.value("error", std::string()).empty()) << c.name;
  }
  EXPECT_EQ(answer()["identities"].size(), 1u);
}

TEST_F(IdentitiesApiTest, TheIdentityLimitFollowsTheWebmailConfig) {
  ASSERT_EQ(srv->admin("PUT", "/webmail-config", R"({"genel":{"kimlik_en_fazla":3}})").status, 204);
  EXPECT_EQ(answer()["max"], 3);
  EXPECT_EQ(call("POST", "/identities", identity("iki")).status, 201);
  EXPECT_EQ(call("POST", "/identities", identity("üç")).status, 201);
  auto r = call("POST", "/identities", identity("dört"));
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body["code"], "limit");
  EXPECT_EQ(answer()["identities"].size(), 3u);
}

TEST_F(IdentitiesApiTest, MailPrefsTakeOnlyTheFourSwitches) {
  auto r = call("PUT", "/mail-prefs", json{{"sigOnReply", true}, {"localSigMigrated", true}});
  EXPECT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(answer()["prefs"]["sigOnReply"], true);
  EXPECT_EQ(call("PUT", "/mail-prefs", json{{"sigOnReply", "yes"}}).status, 400);
  EXPECT_EQ(call("PUT", "/mail-prefs", json{{"theme", true}}).status, 400);
  EXPECT_EQ(answer()["prefs"], (json{{"sigOnReply", true}, {"sigAboveQuote", true}, {"sigSeparator", false}, {"localSigMigrated", true}}));
}

TEST_F(IdentitiesApiTest, SignatureImagesAreServedPubliclyAndOnlyImagesAreTaken) {
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x');
  auto r = call("POST", "/signature-images", json{{"base64", ov::base64_encode(png)}});
  ASSERT_EQ(r.status, 200) << r.raw;
  std::string url = r.body["url"];
  auto at = url.find("/sig-img/");
  ASSERT_NE(at, std::string::npos) << url;
  auto got = srv->api("GET", url.substr(at));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.raw, png);
  EXPECT_EQ(call("POST", "/signature-images", json{{"base64", ov::base64_encode("<svg onload=alert(1)>")}}).status, 400);
  EXPECT_EQ(call("POST", "/signature-images", json{{"base64", ov::base64_encode(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(310000, 'x'))}}).status, 413);
  EXPECT_EQ(srv->api("GET", "/sig-img/aaaaaaaaaaaaaaaaaaaaaaaa.png").status, 404);
}

TEST_F(IdentitiesApiTest, SocialIconsArePngsForEveryStyle) {
  for (auto* style : {"round", "square", "outline", "round-dark", "square-dark", "plain", "plain-dark", "mavi", "bordo"}) {
    auto r = srv->api("GET", std::string("/sig/") + style + "/linkedin.png");
    EXPECT_EQ(r.status, 200) << style;
    EXPECT_EQ(r.raw.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << style;
  }
  EXPECT_EQ(srv->api("GET", "/sig/round/myspace.png").status, 404);
  EXPECT_EQ(srv->api("GET", "/sig/neon/github.png").status, 404);
}

TEST_F(IdentitiesApiTest, TheSharedSignatureIsForTheAdministratorAndFillsPersonalValues) {
  json tmpl = {{"v", 2},
               {"name", "{ad_soyad}"},
               {"title", "{unvan} · {departman}"},
               {"company", "orvane.test"},
               {"details", {{{"kind", "phone"}, {"label", "Tel"}, {"value", "{telefon}"}},
                            {{"kind", "email"}, {"label", "E-posta"}, {"value", "{eposta}"}}}}};
  // Nobody administers the domain yet.
  EXPECT_EQ(call("PUT", "/domain-signature", json{{"mode", "enforce"}, {"template", tmpl}}).status, 403);
  ASSERT_EQ(srv->admin("PUT", "/domain-signature", R"({"domain":"orvane.test","admin":"deniz@orvane.test"})").status, 204);
  EXPECT_EQ(as_ekin("PUT", "/domain-signature", json{{"mode", "enforce"}, {"template", tmpl}}).status, 403);
  EXPECT_FALSE(as_ekin("GET", "/domain-signature").body["isAdmin"].get<bool>());
  auto d = call("GET", "/domain-signature").body;
  EXPECT_TRUE(d["isAdmin"].get<bool>());
  EXPECT_TRUE(d["available"].get<bool>());
  EXPECT_EQ(call("PUT", "/domain-signature", json{{"mode", "always"}, {"template", tmpl}}).status, 400);
  ASSERT_EQ(call("PUT", "/domain-signature", json{{"mode", "enforce"}, {"template", tmpl}}).status, 204);
  d = call("GET", "/domain-signature").body;
  EXPECT_EQ(d["mode"], "enforce");
  EXPECT_EQ(d["updatedBy"], "deniz@orvane.test");

  ASSERT_EQ(as_ekin("PUT", "/sig-personal", json{{"unvan", "Muhasebe Uzmanı"}, {"ad_soyad", "Ekin Aksoy"}}).status, 204);
  EXPECT_EQ(as_ekin("PUT", "/sig-personal", json{{"dahili", std::string(13, '1')}}).status, 400);
  json e = as_ekin("GET", "/identities").body;
  EXPECT_EQ(e["domainSignature"]["mode"], "enforce");
  EXPECT_EQ(e["domainSignature"]["fields"], (json{"ad_soyad", "unvan", "departman", "telefon", "eposta"}));
  auto& sig = e["identities"][0]["signature"];
  EXPECT_TRUE(e["identities"][0]["domainSig"].get<bool>());
  EXPECT_EQ(sig["mode"], "builder");
  EXPECT_EQ(sig["builder"]["name"], "Ekin Aksoy");
  EXPECT_EQ(sig["builder"]["title"], "Muhasebe Uzmanı") << "the empty department and its separator are tidied away";
  ASSERT_EQ(sig["builder"]["details"].size(), 1u) << "the phone row with no value is dropped";
  EXPECT_EQ(sig["builder"]["details"][0]["value"], "ekin@orvane.test");
  EXPECT_EQ(call("GET", "/domain-signature").body["personalCount"], 1);

  // Enforced: a user's own signature is kept aside, not replaced.
  std::string eid = e["identities"][0]["id"];
  ASSERT_EQ(as_ekin("PUT", "/identities/" + eid, identity("Ekin", {{"signature", {{"mode", "html"}, {"html", "<p>kendi</p>"}}}})).status, 204);
  EXPECT_TRUE(as_ekin("GET", "/identities").body["identities"][0]["domainSig"].get<bool>());
  ASSERT_EQ(call("PUT", "/domain-signature", json{{"mode", "off"}}).status, 204);
  auto own = as_ekin("GET", "/identities").body["identities"][0];
  EXPECT_FALSE(own["domainSig"].get<bool>());
  EXPECT_EQ(own["signature"]["mode"], "none");
}

class TemplatesApiTest : public ovt::TwoAccountsTest {
 protected:
  json list() { return call("GET", "/templates").body; }
  json tmpl(const std::string& name, const std::string& html = "<p>Merhaba {ad}</p>") {
    return {{"name", name}, {"subject", ""}, {"html", html}, {"text", "Merhaba {ad}"}};
  }
};

TEST_F(TemplatesApiTest, CreateEditOrderAndDelete) {
  EXPECT_EQ(list(), (json{{"templates", json::array()}, {"max", 50}, {"localMigrated", false}}));
  ASSERT_EQ(call("POST", "/templates", tmpl("Bir", "<p onclick=x>Merhaba {ad}</p><script>1</script>")).status, 201);
  ASSERT_EQ(call("POST", "/templates", tmpl("İki")).status, 201);
  ASSERT_EQ(call("POST", "/templates", tmpl("Üç")).status, 201);
  json t = list()["templates"];
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0]["html"], "<p>Merhaba {ad}</p>") << "the body is sanitised";
  std::string a = t[0]["id"], b = t[1]["id"], c = t[2]["id"];

  auto ordered = call("POST", "/templates/order", json{{"ids", {c, a, b}}});
  ASSERT_EQ(ordered.status, 200) << ordered.raw;
  EXPECT_EQ(ordered.body["templates"][0]["name"], "Üç");
  // The order must name every template once.
  EXPECT_EQ(call("POST", "/templates/order", json{{"ids", {c, a}}}).status, 400);
  EXPECT_EQ(call("POST", "/templates/order", json{{"ids", {c, a, a}}}).status, 400);
  EXPECT_EQ(list()["templates"][1]["name"], "Bir");

  json edited = tmpl("Bir (yeni)");
  edited["subject"] = "Konu: {konu}";
  EXPECT_EQ(call("PUT", "/templates/" + a, edited).status, 204);
  EXPECT_EQ(list()["templates"][1]["subject"], "Konu: {konu}");
  EXPECT_EQ(call("PUT", "/templates/" + a, tmpl("  ")).status, 400) << "a blank name";
  EXPECT_EQ(call("PUT", "/templates/" + a, tmpl(std::string(101, 'x'))).status, 400);
  EXPECT_EQ(as_ekin("DELETE", "/templates/" + a).status, 404);
  EXPECT_EQ(call("DELETE", "/templates/" + a).status, 204);
  EXPECT_EQ(list()["templates"].size(), 2u);
  EXPECT_EQ(call("DELETE", "/templates/" + a).status, 404);
}

TEST_F(TemplatesApiTest, TheMaximumRefusesMore) {
  ASSERT_EQ(srv->admin("PUT", "/webmail-config", R"({"genel":{"sablon_en_fazla":2}})").status, 204);
  EXPECT_EQ(call("POST", "/templates", tmpl("1")).status, 201);
  EXPECT_EQ(call("POST", "/templates", tmpl("2")).status, 201);
  auto r = call("POST", "/templates", tmpl("3"));
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body["code"], "limit");
  EXPECT_EQ(list()["max"], 2);
}

TEST_F(TemplatesApiTest, LocalTemplatesMoveOnce) {
  json local = {{"templates", {{{"name", "Eski"}, {"body", "Satır 1\n<b>Satır 2</b>"}}}}};
  auto r = call("POST", "/templates/import-local", local);
  ASSERT_EQ(r.status, 200) << r.raw;
  ASSERT_EQ(r.body["templates"].size(), 1u);
  EXPECT_EQ(r.body["templates"][0]["html"], "Satır 1<br>&lt;b&gt;Satır 2&lt;/b&gt;") << "the plain body is escaped";
  EXPECT_TRUE(r.body["localMigrated"].get<bool>());
  // A second client's move adds nothing.
  EXPECT_EQ(call("POST", "/templates/import-local", local).body["templates"].size(), 1u);
  EXPECT_FALSE(as_ekin("GET", "/templates").body["localMigrated"].get<bool>());
}

}  // namespace
