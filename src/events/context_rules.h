// Rules that assemble the HTML page of a server context: a master page, included scripts and one
// HTML item per rule, each dropped into the page where its placeholder stands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "module/component.h"

namespace quitandeiro {

class TWsParams;

// The text of a string list: every line followed by "\r\n", the form page templates and
// default pages are written in. An empty list gives the empty text.
std::string StringListText(const std::vector<std::string>& lines);

// Replaces every occurrence of pattern in text, ignoring ASCII letter case, in one pass (the
// replacement is not searched again). An empty pattern replaces nothing.
std::string ReplaceTextIgnoringCase(std::string_view text, std::string_view pattern,
                                    std::string_view replacement);

// May change the HTML of one rule's item before it goes into the page.
using TWsGetContextItemTag = std::function<void(std::string& ContextItemTag)>;

// Answers a request that carries this rule's mark, in place of building the page.
using TWsMarkRequest =
    std::function<void(TWsParams& Params, std::string& ContentType, std::string& Result)>;

class TWsContextRule {
 public:
  // N is the rule's position counted from 1; it names the rule and its placeholders.
  explicit TWsContextRule(int n);

  // The rule name, also the mark a request uses to reach OnRequestExecute.
  const std::string& ObjectName() const { return object_name_; }
  // A blank name raises "Invalid ContextRule Name".
  void SetObjectName(std::string_view name);

  // The id attribute. Setting it moves the placeholder along: TagReplace := "{%" + id + "%}".
  const std::string& TagID() const { return tag_id_; }
  void SetTagID(std::string_view tag_id);

  // The item's HTML; "{%itemtag%}" in it stands for the attribute text.
  std::string ContextTag;
  std::string TypeItem = "text";
  std::string ClassItem = "form-control item";
  std::string css;
  // The placeholder in the page that this rule's item replaces.
  std::string TagReplace;
  std::vector<std::string> ContextScript;

  TWsMarkRequest OnRequestExecute;
  TWsGetContextItemTag OnBeforeRendererContextItem;

  // The item HTML after the attribute text went in and OnBeforeRendererContextItem ran.
  std::string ItemText() const;

 private:
  std::string object_name_;
  std::string tag_id_;
};

class TWsContextRuleList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Appends a rule with the defaults of the next position.
  TWsContextRule& Add();
  TWsContextRule* Items(int index) const;
  void Delete(int index);
  void Clear() { items_.clear(); }
  // By ObjectName, ignoring ASCII letter case.
  TWsContextRule* MarkByName(std::string_view name) const;
  // By TagID, ignoring ASCII letter case.
  TWsContextRule* ContextByName(std::string_view tag_id) const;

 private:
  std::vector<std::unique_ptr<TWsContextRule>> items_;
};

class TWsContextRules : public TComponent {
 public:
  using TObjectEvent = std::function<void(TWsContextRules& Sender)>;

  std::string ContentType = "text/html";
  std::vector<std::string> MasterHtml;
  std::string MasterHtmlTag = "$body";
  std::vector<std::string> IncludeScripts;
  std::string IncludeScriptsHtmlTag = "{%incscripts%}";
  // Kept with the rules; page building does not apply it.
  std::vector<std::string> DeleteInvalidChars;
  TWsContextRuleList Items;
  // Called with the rules when a page starts being built.
  TObjectEvent OnBeforeRenderer;

  // The page: base HTML (unless ignored) with the master page, the scripts and every rule's
  // item in place of their tags. Handler errors propagate to the caller.
  std::string BuildContext(const std::vector<std::string>& BaseHTML, bool IgnoreBaseHeader);
};

}  // namespace quitandeiro
