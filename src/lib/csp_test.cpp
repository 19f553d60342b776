#include "lib/csp.h"

#include <gtest/gtest.h>

#include "lib/assets.h"
#include "lib/config.h"
#include "lib/host.h"

namespace orvane {
namespace {

// Answers the environment lookup with a fixed HOME and reports other variables as unset, so the
// settings do not depend on the variables of the machine.
AppConfig test_config() {
  std::string err;
  auto c = build_config([](const char* n) -> std::optional<std::string> {
    if (std::string(n) == "HOME") return std::string("/tmp/orvane-test-home");
    return std::nullopt;
  }, &err);
  EXPECT_TRUE(c) << err;
  return *c;
}

// The whole header is compared, so a change to the order or text of the configured directives
// fails here. Nonce and hash join script-src; style-src stays as configured.
TEST(Csp, DirectivesInOrderWithNonceHashAndBridge) {
  auto cfg = test_config();
  std::string csp = build_csp(cfg.csp, "N0nce==", {"orvane://localhost/ipc/"}, {"'sha256-abc'"});
  EXPECT_EQ(csp,
            "default-src 'self'; script-src 'self' 'nonce-N0nce==' 'sha256-abc'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob: https:; font-src 'self' data:; connect-src orvane://localhost/ipc/; "
            "frame-src 'self' blob:; object-src 'none'; base-uri 'none'; form-action 'none'");
  // An empty connect list yields 'none' rather than a directive without sources.
  EXPECT_NE(build_csp(cfg.csp, "", {}, {}).find("connect-src 'none'"), std::string::npos);
}

// 16 bytes make five groups of three (20 characters) and one byte left over, padded to 4: 24
// characters.
TEST(Csp, NoncesAreFreshAndUsable) {
  std::string a = new_nonce(), b = new_nonce();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 24u);
  for (char c : a) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=');
}

// Checks the form: 8 characters from the opening quote to the hyphen, 44 of Base64 for a 32-byte
// digest and the closing quote, 53 in all.
TEST(Csp, InjectedScriptHashMatchesItsText) {
  std::string h = injected_script_hash();
  EXPECT_EQ(h.rfind("'sha256-", 0), 0u);
  EXPECT_EQ(h.size(), 8u + 44u + 1u);
}

// N is the nonce and H the head text. An icon link gets no nonce, a tag that has one keeps it, and
// a page without a head gets H at its front. In the last case the attribute goes before the slash:
// the space already there stays and the new attribute brings its own, hence two.
TEST(PreparePage, NonceGoesIntoTheRightElements) {
  struct Case {
    const char* html;
    const char* expected;
  } cases[] = {
      {"<html><head><script type=\"module\" src=\"./a.js\"></script></head></html>",
       "<html><head>H<script type=\"module\" src=\"./a.js\" nonce=\"N\"></script></head></html>"},
      {"<head><link rel=\"stylesheet\" href=\"a.css\"><link rel=\"modulepreload\" href=\"b.js\"><link rel=\"icon\" href=\"i.png\"></head>",
       "<head>H<link rel=\"stylesheet\" href=\"a.css\" nonce=\"N\"><link rel=\"modulepreload\" href=\"b.js\" nonce=\"N\"><link rel=\"icon\" href=\"i.png\"></head>"},
      {"<head><style>a>b{}</style><STYLE>p{}</STYLE></head>",
       "<head>H<style nonce=\"N\">a>b{}</style><STYLE nonce=\"N\">p{}</STYLE></head>"},
      // Markup inside a script's text is not touched.
      {"<head><script>if (a<b) x='<script>'</script></head>",
       "<head>H<script nonce=\"N\">if (a<b) x='<script>'</script></head>"},
      {"<head><!-- <script> --><script nonce=\"old\"></script></head>",
       "<head>H<!-- <script> --><script nonce=\"old\"></script></head>"},
      {"<p>no head</p>", "H<p>no head</p>"},
      {"<head lang=\"tr\"><link rel=stylesheet href=x.css /></head>", "<head lang=\"tr\">H<link rel=stylesheet href=x.css  nonce=\"N\"/></head>"},
  };
  for (const auto& c : cases) EXPECT_EQ(prepare_page(c.html, "N", "H"), c.expected) << c.html;
}

// Backs the /broken.css entry, which claims 50 unpacked bytes from a single packed one; serve_page
// must answer 404 for it.
const unsigned char kDummy[] = {0};

TEST(ServePage, HtmlGetsPolicyAndFreshNoncePerLoad) {
  std::string html = "<!doctype html><html><head><script type=\"module\" src=\"./assets/a.js\"></script></head><body></body></html>";
  std::string comp = brotli_compress(html);
  std::string js = "console.log(1)";
  std::string cjs = brotli_compress(js);
  // The entries point into comp and cjs without owning the bytes, so both strings must outlive
  // host.
  AssetEntry entries[] = {
      {"/assets/a.js", reinterpret_cast<const unsigned char*>(cjs.data()), cjs.size(), js.size()},
      {"/broken.css", kDummy, 1, 50},
      {"/index.html", reinterpret_cast<const unsigned char*>(comp.data()), comp.size(), html.size()},
  };
  Host host(test_config(), AssetTable(entries, 3));
  PageRequest req{"msg-2", "/", "gtk", {"orvane://localhost/ipc/"}};
  PageResponse a = host.serve_page(req);
  PageResponse b = host.serve_page(req);
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.content_type, "text/html; charset=utf-8");
  auto csp_of = [](const PageResponse& r) {
    for (auto& [k, v] : r.headers)
      if (k == "Content-Security-Policy") return v;
    return std::string();
  };
  std::string ca = csp_of(a), cb = csp_of(b);
  ASSERT_FALSE(ca.empty());
  EXPECT_NE(ca, cb);
  // Skips the 7 characters from the opening quote to the hyphen and reads up to the next quote:
  // 'nonce-N0nce==' gives N0nce==.
  auto nonce_of = [](const std::string& csp) {
    auto i = csp.find("'nonce-") + 7;
    return csp.substr(i, csp.find('\'', i) - i);
  };
  EXPECT_NE(a.body.find("src=\"./assets/a.js\" nonce=\"" + nonce_of(ca) + "\""), std::string::npos);
  EXPECT_NE(b.body.find("nonce=\"" + nonce_of(cb) + "\""), std::string::npos);
  EXPECT_NE(a.body.find("<meta name=\"orvane-window\" content=\"msg-2\">"), std::string::npos);
  EXPECT_NE(ca.find(injected_script_hash()), std::string::npos);

  PageResponse s = host.serve_page({"main", "/assets/a.js", "gtk", {}});
  EXPECT_EQ(s.status, 200);
  EXPECT_EQ(s.body, js);
  EXPECT_EQ(s.content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(host.serve_page({"main", "/missing.js", "gtk", {}}).status, 404);
  EXPECT_EQ(host.serve_page({"main", "/broken.css", "gtk", {}}).status, 404);
}

TEST(ServePage, FilesGoAsTheirEmbeddedBrotliToClientsThatTakeIt) {
  std::string html = "<!doctype html><html><head></head><body></body></html>";
  std::string comp = brotli_compress(html);
  std::string js = "console.log('hash')";
  std::string cjs = brotli_compress(js);
  auto bytes = [](const std::string& b) { return reinterpret_cast<const unsigned char*>(b.data()); };
  AssetEntry entries[] = {
      {"/assets/index-B3x_9aQe.js", bytes(cjs), cjs.size(), js.size()},
      {"/favicon.svg", bytes(cjs), cjs.size(), js.size()},
      {"/index.html", bytes(comp), comp.size(), html.size()},
  };
  Host host(test_config(), AssetTable(entries, 3));
  auto header = [](const PageResponse& r, const std::string& name) {
    for (auto& [k, v] : r.headers)
      if (k == name) return v;
    return std::string();
  };
  PageRequest br{"main", "/assets/index-B3x_9aQe.js", "web", {}, true};
  PageResponse a = host.serve_page(br);
  EXPECT_TRUE(a.brotli);
  EXPECT_EQ(a.body, cjs);  // the embedded bytes, not compressed again
  EXPECT_EQ(header(a, "Content-Encoding"), "br");
  EXPECT_EQ(header(a, "Cache-Control"), "max-age=31536000, immutable");
  EXPECT_EQ(header(a, "Vary"), "Accept-Encoding");

  br.accepts_brotli = false;
  PageResponse plain = host.serve_page(br);
  EXPECT_FALSE(plain.brotli);
  EXPECT_EQ(plain.body, js);
  EXPECT_EQ(header(plain, "Content-Encoding"), "");

  // A page is written for each load (its nonce), and a name without a hash may change.
  PageResponse page = host.serve_page({"main", "/index.html", "web", {}, true});
  EXPECT_FALSE(page.brotli);
  EXPECT_NE(page.body.find("<body>"), std::string::npos);
  EXPECT_EQ(header(page, "Cache-Control"), "no-store");
  EXPECT_EQ(header(host.serve_page({"main", "/favicon.svg", "web", {}, true}), "Cache-Control"), "no-store");
}

TEST(ServePage, WhichFilesAreImmutableAndWhoTakesBrotli) {
  for (const char* p : {"/assets/index-B3x_9aQe.js", "/assets/Folders-9-_Oa4ql.js", "/assets/QuickReply-DUDnDkMe.css"}) {
    EXPECT_TRUE(is_immutable_asset(p)) << p;
  }
  for (const char* p : {"/index.html", "/favicon.svg", "/assets/logo.svg", "/assets/a-b.js", "/x/assets/a-B3x_9aQe.js",
                        "/assets/sub/a-B3x_9aQe.js", "/assets/a-B3x_9aQ!.js", "/assets/-B3x_9aQe"}) {
    EXPECT_FALSE(is_immutable_asset(p)) << p;
  }
  const std::pair<const char*, bool> accept[] = {
      {"gzip, deflate, br", true}, {"br", true},          {"br;q=0.5", true},     {"gzip, br ; q=1", true},
      {"", false},                 {"gzip, deflate", false}, {"br;q=0", false}, {"br; q=0.000", false},
      {"brotli", false},           {"xbr, gzip", false},
  };
  for (const auto& [value, want] : accept) EXPECT_EQ(accepts_brotli(value), want) << value;
}

// Case does not matter in an extension, and a dot in a directory name does not start one:
// /dir.v2/file gets the fallback type.
TEST(ContentTypes, ByExtension) {
  std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"}, {"/a/b.JS", "text/javascript; charset=utf-8"},
      {"/x.css", "text/css; charset=utf-8"},       {"/f.woff2", "font/woff2"},
      {"/i.svg", "image/svg+xml"},                 {"/noext", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"}};
  for (auto& [p, t] : cases) EXPECT_EQ(content_type_for(p), t) << p;
}

}  // namespace
}  // namespace orvane
