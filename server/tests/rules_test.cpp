// Rule conditions and their order, hostile regular expressions, and the quarantine's
// classifier, on plain values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/mime.h"
#include "quarantine/classifier.h"
#include "quarantine/quarantine.h"
#include "rules/match.h"
#include "rules/rules.h"

namespace {

using ov::Condition;
using ov::MessageFacts;

MessageFacts facts() {
  MessageFacts f;
  f.from = {"Fatura Servisi <fatura@firma.example>"};
  f.to = {"deniz@orvane.test"};
  f.cc = {"Ekin <ekin@orvane.test>"};
  f.reply = {"destek@firma.example"};
  f.subject = "Şubat 2026 Faturanız";
  f.body = "Merhaba,\nfaturanız ektedir.";
  f.headers = "From: fatura@firma.example\r\nX-Kampanya: bahar-2026\r\nList-Id: <duyuru.firma.example>";
  f.list = "<duyuru.firma.example>";
  return f;
}

TEST(RuleConditions, EveryFieldAndComparison) {
  struct Case {
    const char *field, *op, *value;
    bool holds;
  };
  const Case cases[] = {
      {"from", "contains", "@firma.example", true},
      {"from", "contains", "FATURA@", true},  // case does not matter
      {"from", "not_contains", "@firma.example", false},
      {"from", "is", "fatura servisi <fatura@firma.example>", true},
      {"to", "is", "deniz@orvane.test", true},
      {"to", "contains", "ekin", false},
      {"tocc", "contains", "ekin", true},
      {"subject", "begins", "şubat", true},
      {"subject", "begins", "SUBAT", true},  // Turkish letters fold to ASCII
      {"subject", "not_begins", "şubat", false},
      {"subject", "ends", "faturanız", true},
      {"subject", "not_ends", "faturaniz", false},
      {"body", "contains", "ektedir", true},
      {"headers", "contains", "x-kampanya: bahar", true},
      {"reply", "ends", "@firma.example", true},
      {"list", "contains", "duyuru.firma", true},
      {"subject", "regex", "^Şubat [0-9]{4}", true},
      {"subject", "regex", "^fatura", false},
      {"subject", "not_regex", "^fatura", true},
      {"from", "regex", "@firma\\.example>$", true},
      {"headers", "regex", "(?m)^X-Kampanya: .*-2026\\s*$", true},
  };
  for (auto& c : cases)
    EXPECT_EQ(ov::condition_holds({c.field, c.op, c.value}, facts()), c.holds) << c.field << " " << c.op << " " << c.value;
}

TEST(RuleConditions, JoinAndOr) {
  std::vector<Condition> conds = {{"from", "contains", "firma"}, {"subject", "contains", "yok-boyle-bir-sey"}};
  EXPECT_FALSE(ov::conditions_hold(conds, "and", facts()));
  EXPECT_TRUE(ov::conditions_hold(conds, "or", facts()));
  EXPECT_FALSE(ov::conditions_hold({}, "or", facts()));
}

// Patterns that take exponential time in a backtracking engine finish at once here: matching
// is linear in the text, and the text is cut to a fixed size first.
TEST(RuleConditions, CatastrophicPatternsFinish) {
  MessageFacts f;
  f.body = std::string(200000, 'a') + "!";
  f.subject = std::string(5000, 'a') + "b";
  for (const char* p : {"^(a+)+$", "^(a|a)*$", "(a*)*b$", "^(a|aa)+$", "(.*a){20}c"}) {
    EXPECT_FALSE(ov::condition_holds({"body", "regex", p}, f)) << p;
    EXPECT_TRUE(ov::condition_holds({"body", "not_regex", p}, f)) << p;
  }
  EXPECT_TRUE(ov::condition_holds({"subject", "regex", "^(a+)+b$"}, f));
}

TEST(RuleConditions, PatternsOutsideTheBoundsDoNotCompile) {
  EXPECT_TRUE(ov::regex_problem("(unbalanced").has_value());
  EXPECT_TRUE(ov::regex_problem("(a)\\1").has_value());       // back-references need backtracking
  EXPECT_TRUE(ov::regex_problem("fatura(?=2026)").has_value());  // so do look-arounds
  EXPECT_TRUE(ov::regex_problem("((a{100}){100}){100}").has_value());  // past the memory bound
  EXPECT_FALSE(ov::regex_problem("^Fatura.*2026$").has_value());
}

ov::Filter rule(const std::string& name, const std::string& subject, const std::vector<ov::RuleAction>& actions,
                bool enabled = true) {
  ov::Filter f;
  f.name = name;
  f.enabled = enabled;
  f.conds = {{"subject", "contains", subject}};
  f.actions = actions;
  return f;
}

TEST(RuleOrder, LaterMovesWinUnlessAnEarlierRuleStops) {
  MessageFacts f = facts();
  ov::RuleAction to_a{"move", "A", ""}, to_b{"move", "B", ""}, stop{"stop", "", ""};
  EXPECT_EQ(ov::evaluate_rules({rule("1", "fatura", {to_a}), rule("2", "fatura", {to_b})}, f).folder, "B");
  EXPECT_EQ(ov::evaluate_rules({rule("1", "fatura", {to_a, stop}), rule("2", "fatura", {to_b})}, f).folder, "A");
  EXPECT_EQ(ov::evaluate_rules({rule("2", "fatura", {to_b, stop}), rule("1", "fatura", {to_a, stop})}, f).folder, "B");
  // A disabled rule and one that does not match change nothing.
  auto r = ov::evaluate_rules({rule("1", "fatura", {to_a, stop}, false), rule("2", "yok", {to_b})}, f);
  EXPECT_FALSE(r.folder.has_value());
  EXPECT_TRUE(r.matched.empty());
  // Forwards gather across rules; a discard stands unless a later move files the message.
  r = ov::evaluate_rules({rule("1", "fatura", {{"forward", "", "a@x.example"}, {"discard", "", ""}}),
                          rule("2", "fatura", {{"forward", "", "a@x.example"}, {"forward", "", "b@x.example"}})},
                         f);
  EXPECT_TRUE(r.discard);
  EXPECT_EQ(r.forwards, (std::vector<std::string>{"a@x.example", "b@x.example"}));
}

TEST(RuleForwards, OnlyNewAddressesCount) {
  ov::Filter before = rule("1", "x", {{"forward", "", "eski@x.example"}});
  ov::Filter same = rule("1", "x", {{"forward", "", " ESKI@x.example "}});
  ov::Filter changed = rule("1", "x", {{"forward", "", "yeni@x.example"}});
  EXPECT_TRUE(ov::added_forwards(before, same).empty());
  EXPECT_EQ(ov::added_forwards(before, changed), (std::vector<std::string>{"yeni@x.example"}));
  EXPECT_EQ(ov::added_forwards(std::nullopt, before).size(), 1u);
}

// ---- classifier ---------------------------------------------------------------------------

struct ClassCase {
  const char* name;
  std::vector<std::string> files;       // attachment names
  std::string attachment_bytes;         // of the first attachment
  std::string html, headers;
  bool trusted = false, blocked = false;
  std::vector<std::string> reasons;
  std::string risk;
};

TEST(Classifier, CasesAsATable) {
  // A ZIP local entry header: the name's length at byte 26, the name at byte 30.
  std::string zip_with_exe = std::string("PK\x03\x04", 4) + std::string(22, '\0') + std::string("\x0a\x00\x00\x00", 4) +
                             "fatura.exe";
  const ClassCase cases[] = {
      {"plain mail", {"rapor.pdf"}, "%PDF", "<p>Merhaba</p>", "", false, false, {}, ""},
      {"executable", {"fatura.exe"}, "MZ", "", "", false, false, {"dangerous_attachment"}, "medium"},
      {"script, upper case, trailing dot", {"FATURA.JS."}, "x", "", "", false, false, {"dangerous_attachment"}, "medium"},
      {"program inside a zip", {"belgeler.zip"}, zip_with_exe, "", "", false, false, {"dangerous_attachment"}, "medium"},
      {"test virus", {"a.txt"}, "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*", "", "", false,
       false, {"virus"}, "high"},
      {"known-bad link", {}, "", "<a href=\"https://giris.phish.example/banka\">tıkla</a>", "", false, false, {"bad_links"},
       "medium"},
      {"look-alike host is not bad", {}, "", "<a href=\"https://phish.example.com/\">x</a>", "", false, false, {}, ""},
      {"failed authentication", {}, "", "", "Authentication-Results: mx.orvane.test; spf=fail smtp.mailfrom=x; dmarc=fail",
       false, false, {"spoofed"}, "medium"},
      {"upstream spam flag", {}, "", "", "X-Spam-Flag: YES", false, false, {"spam"}, "low"},
      {"two findings are high risk", {"a.scr"}, "x", "", "Received-SPF: fail (not permitted)", false, false,
       {"dangerous_attachment", "spoofed"}, "high"},
      {"a blocked sender raises the risk", {"a.exe"}, "x", "", "", false, true, {"dangerous_attachment"}, "high"},
      {"a blocked sender alone is not held", {}, "", "<p>x</p>", "", false, true, {}, ""},
      {"the trusted list wins", {"a.exe"}, "X5O EICAR-STANDARD-ANTIVIRUS-TEST-FILE", "", "X-Spam-Flag: YES", true, false, {},
       ""},
  };
  for (auto& c : cases) {
    ov::ParsedMessage p;
    p.from = {{"", "biri@gonderen.example"}};
    p.html = c.html;
    std::vector<ov::AttachmentContent> atts;
    for (size_t i = 0; i < c.files.size(); ++i) {
      p.attachments.push_back({c.files[i], "application/octet-stream", "", 10, false});
      atts.push_back({c.files[i], "application/octet-stream", i == 0 ? c.attachment_bytes : ""});
    }
    ov::ClassifyInput in{p, c.headers, atts, false, false, {}};
    in.sender_trusted = c.trusted;
    in.sender_blocked = c.blocked;
    in.bad_domains = ov::default_bad_domains();
    auto v = ov::classify(in);
    EXPECT_EQ(v.reasons, c.reasons) << c.name;
    EXPECT_EQ(v.risk, c.risk) << c.name;
  }
}

TEST(Classifier, LinkHosts) {
  EXPECT_EQ(ov::link_hosts("bkz. https://Kargo.Example:8443/takip ve http://user@a.b.example./x, httpx://no"),
            (std::vector<std::string>{"kargo.example", "a.b.example"}));
}

TEST(Quarantine, ReleasedOutgoingMailLosesItsBccLine) {
  EXPECT_EQ(ov::without_bcc("From: a@x\r\nBcc: gizli@x,\r\n  ikinci@x\r\nTo: b@x\r\n\r\nBcc: body stays\r\n"),
            "From: a@x\r\nTo: b@x\r\n\r\nBcc: body stays\r\n");
  EXPECT_EQ(ov::without_bcc("From: a@x\nBCC: g@x\n\nbody"), "From: a@x\n\nbody");
}

}  // namespace
