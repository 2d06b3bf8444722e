/*
 * Tests for the context-rule page builder: rule defaults, lookups by name or id, replacing text
 * while ignoring case, and how BuildContext puts a base frame, master page, scripts and rule items
 * together. Each rule gets a name from its position, and that name becomes its default id,
 * placeholder and input template. BuildContext replaces "$body" with the master text and
 * "{%incscripts%}" with the scripts, and replaces each rule's placeholder with that rule's
 * rendered tag. The "before render" hook runs once per build, and each rule's own hook edits its
 * rendered item.
 */
#include "events/context_rules.h"

#include <gtest/gtest.h>

namespace quitandeiro {
namespace {

// The list's second item is named "wscontextrule2" from its position. That name gives its tag id,
// its "{%...%}" placeholder and the placeholder text inside the default input template.
TEST(ContextRules, Defaults) {
  TWsContextRules rules;
  EXPECT_EQ(rules.ContentType, "text/html");
  EXPECT_EQ(rules.MasterHtmlTag, "$body");
  EXPECT_EQ(rules.IncludeScriptsHtmlTag, "{%incscripts%}");
  rules.Items.Add();
  const TWsContextRule& second = rules.Items.Add();
  EXPECT_EQ(second.ObjectName(), "wscontextrule2");
  EXPECT_EQ(second.TagID(), "wscontextrule2");
  EXPECT_EQ(second.TagReplace, "{%wscontextrule2%}");
  EXPECT_EQ(second.ContextTag, "<input {%itemtag%} placeholder=\"wscontextrule2\">");
  EXPECT_EQ(second.TypeItem, "text");
  EXPECT_EQ(second.ClassItem, "form-control item");
  EXPECT_EQ(second.css, "");
}

// MarkByName matches only object names, and ContextByName matches only tag ids; neither cares
// about case. So "searchbox" misses by name, and "search" misses by id once the id is "SearchBox".
// Rule b keeps its default id.
TEST(ContextRules, Lookups) {
  TWsContextRuleList list;
  TWsContextRule& a = list.Add();
  a.SetObjectName("Search");
  a.SetTagID("SearchBox");
  EXPECT_EQ(a.TagReplace, "{%SearchBox%}");  // the placeholder follows the id
  TWsContextRule& b = list.Add();
  EXPECT_EQ(list.MarkByName("SEARCH"), &a);
  EXPECT_EQ(list.MarkByName("searchbox"), nullptr);
  EXPECT_EQ(list.ContextByName("searchBOX"), &a);
  EXPECT_EQ(list.ContextByName("WSCONTEXTRULE2"), &b);
  EXPECT_EQ(list.ContextByName("search"), nullptr);
}

TEST(ContextRules, ReplaceIgnoringCase) {
  struct Case {
    std::string text, pattern, replacement, expected;
  };
  // Matches are taken left to right and never overlap: in "aaa" only the first "aa" is replaced,
  // which leaves "ba". An empty pattern leaves the text unchanged.
  const Case cases[] = {
      {"a$BODY b $body c", "$body", "X", "aX b X c"},
      {"$body", "$body", "$body$body", "$body$body"},  // the replacement is not searched again
      {"aaa", "aa", "b", "ba"},
      {"abc", "", "x", "abc"},
      {"ab", "abc", "x", "ab"},
      {"", "a", "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.pattern);
    EXPECT_EQ(ReplaceTextIgnoringCase(c.text, c.pattern, c.replacement), c.expected);
  }
  // Every line, the last one included, ends with CRLF. An empty list gives empty text.
  EXPECT_EQ(StringListText({}), "");
  EXPECT_EQ(StringListText({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

// The frame, master page and scripts that the page-building cases share.
struct PageCase {
  const char* label;
  std::vector<std::string> base;
  bool ignore_base;
  std::vector<std::string> master;
  std::vector<std::string> scripts;
  std::string expected;
};

// In master_into_base, both "$BODY" and "$Body" are replaced by the master text, which ends with
// its own CRLF. With no master the tag stays. With ignore_base set, or an empty base, the result
// is the master alone.
TEST(ContextRules, PageAssembly) {
  const PageCase cases[] = {
      {"master_into_base",
       {"<html>", "$BODY|$Body", "</html>"},
       false,
       {"<main>"},
       {},
       "<html>\r\n<main>\r\n|<main>\r\n\r\n</html>\r\n"},
      {"base_without_tag", {"<html/>"}, false, {"<main>"}, {}, "<html/>\r\n"},
      {"no_master_keeps_tag", {"$body"}, false, {}, {}, "$body\r\n"},
      {"ignore_base", {"<html>$body</html>"}, true, {"<main>"}, {}, "<main>\r\n"},
      {"empty_base", {}, false, {"<main>"}, {}, "<main>\r\n"},
      {"scripts",
       {"<head>{%IncScripts%}</head>"},
       false,
       {},
       {"<script/>"},
       "<head><script/>\r\n</head>\r\n"},
      {"scripts_in_master", {}, false, {"{%incscripts%}<main>"}, {"<s/>"}, "<s/>\r\n<main>\r\n"},
      {"no_scripts_keeps_tag", {"{%incscripts%}"}, false, {}, {}, "{%incscripts%}\r\n"},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.label);
    TWsContextRules rules;
    rules.MasterHtml = c.master;
    rules.IncludeScripts = c.scripts;
    EXPECT_EQ(rules.BuildContext(c.base, c.ignore_base), c.expected);
  }
}

// Trace of the expected page: the "name" rule has no type, so the type attribute is dropped, which
// leaves the double space. "{%NAME%}" finds id "name" whatever its case. The hooked rule has no
// class and no css, so only type and id appear, and its hook then adds "!".
TEST(ContextRules, RuleItems) {
  TWsContextRules rules;
  int started = 0;
  rules.OnBeforeRenderer = [&](TWsContextRules& sender) {
    EXPECT_EQ(&sender, &rules);
    ++started;
  };
  TWsContextRule& name = rules.Items.Add();
  name.SetTagID("name");
  name.TypeItem = "";
  name.css = "wide";
  TWsContextRule& plain = rules.Items.Add();
  plain.ContextTag = "<hr>";
  TWsContextRule& hooked = rules.Items.Add();
  hooked.ContextTag = "<b {%ITEMTAG%}>";
  hooked.ClassItem = "";
  hooked.OnBeforeRendererContextItem = [](std::string& item) { item += "!"; };

  const std::string page =
      rules.BuildContext({"[{%NAME%}]", "[{%wscontextrule2%}]", "[{%wscontextrule3%}]"}, false);
  EXPECT_EQ(page,
            "[<input  class=\"form-control item\" id=\"name\" css=\"wide\" placeholder="
            "\"wscontextrule1\">]\r\n[<hr>]\r\n[<b  type=\"text\" id=\"wscontextrule3\">!]\r\n");
  // The render hook fires once for the whole build, not once per item.
  EXPECT_EQ(started, 1);
}

TEST(ContextRules, NestedPlaceholders) {
  TWsContextRules rules;
  TWsContextRule& outer = rules.Items.Add();
  outer.ContextTag = "<div>{%wscontextrule2%}{%wscontextrule1%}</div>";
  TWsContextRule& inner = rules.Items.Add();
  inner.ContextTag = "<span {%itemtag%}>";
  inner.OnBeforeRendererContextItem = [](std::string& item) { item = "(" + item + ")"; };
  TWsContextRule& leading = rules.Items.Add();
  leading.ContextTag = "{%wscontextrule2%}<p>";

  // The nested rule contributes its raw template through its hook; a rule never nests itself,
  // and a placeholder at the very start of an item stays as it is (rule 2 has already been
  // placed, so it is left in the page).
  const std::string page = rules.BuildContext({"{%wscontextrule1%}|{%wscontextrule3%}"}, false);
  // The trailing "|{%wscontextrule3%}" turns into rule 3's template, and its leading rule-2
  // placeholder is kept.
  EXPECT_EQ(page,
            "<div>(<span {%itemtag%}>){%wscontextrule1%}</div>|"
            "{%wscontextrule2%}<p>\r\n");
}

}  // namespace
}  // namespace quitandeiro
