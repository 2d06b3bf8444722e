/*
 * Builds a page from text templates by replacing placeholders, ignoring letter case.
 * TWsContextRule turns its ContextTag into an item by putting its attribute text where the item
 * tag stands. TWsContextRuleList owns the rules in order. TWsContextRules::BuildContext joins the
 * base and master HTML, drops in the scripts, then replaces each rule's placeholder with its item.
 * Handlers run while the page is built, so they can change items and the rules themselves.
 */
#include "events/context_rules.h"

#include "wire/errors.h"
#include "wire/text.h"

namespace quitandeiro {

namespace {

constexpr std::string_view kItemTag = "{%itemtag%}";

// Position of the first occurrence of pattern in text ignoring ASCII letter case, or npos.
std::size_t FindIgnoringCase(std::string_view text, std::string_view pattern) {
  // An empty pattern is turned away here because std::string::find would match it at position 0; a
  // pattern longer than the text skips the lowering work.
  if (pattern.empty() || pattern.size() > text.size()) return std::string_view::npos;
  const std::string lower_text = LowerAscii(text);
  const std::string lower_pattern = LowerAscii(pattern);
  return lower_text.find(lower_pattern);
}

bool ContainsIgnoringCase(std::string_view text, std::string_view pattern) {
  return FindIgnoringCase(text, pattern) != std::string_view::npos;
}

}  // namespace

std::string StringListText(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string ReplaceTextIgnoringCase(std::string_view text, std::string_view pattern,
                                    std::string_view replacement) {
  // Positions found in the lowered copies cut the original text, which relies on lowering keeping
  // every byte in place. Example: text "a{%X%}b{%x%}", pattern "{%x%}", replacement "1" matches at
  // 1 and 7, from moves to 6 then 12, and the result is "a1b1".
  if (pattern.empty() || pattern.size() > text.size()) return std::string(text);
  const std::string lower_text = LowerAscii(text);
  const std::string lower_pattern = LowerAscii(pattern);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = lower_text.find(lower_pattern); at != std::string::npos;
       at = lower_text.find(lower_pattern, from)) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
    from = at + pattern.size();
  }
  out.append(text.substr(from));
  return out;
}

TWsContextRule::TWsContextRule(int n) {
  // For n = 3 the name, id and mark are "wscontextrule3", the placeholder is "{%wscontextrule3%}"
  // and the template is an input whose placeholder attribute shows that name.
  const std::string name = "wscontextrule" + std::to_string(n);
  object_name_ = name;
  tag_id_ = name;
  TagReplace = "{%" + name + "%}";
  ContextTag = "<input " + std::string(kItemTag) + " placeholder=\"" + name + "\">";
}

void TWsContextRule::SetObjectName(std::string_view name) {
  // Only the check trims; the name is stored as given, surrounding spaces included.
  if (TrimText(name).empty()) throw Exception("Invalid ContextRule Name");
  object_name_ = std::string(name);
}

void TWsContextRule::SetTagID(std::string_view tag_id) {
  tag_id_ = std::string(tag_id);
  // No check here: an empty id gives the placeholder "{%%}" and drops the id attribute from
  // ItemText.
  TagReplace = "{%" + tag_id_ + "%}";
}

std::string TWsContextRule::ItemText() const {
  std::string item;
  if (ContainsIgnoringCase(ContextTag, kItemTag)) {
    std::string attributes;
    // Each attribute starts with a space and is left out when empty; with the defaults of rule 1
    // the text is ` type="text" class="form-control item" id="wscontextrule1"`.
    if (!TypeItem.empty()) attributes += " type=\"" + TypeItem + "\"";
    if (!ClassItem.empty()) attributes += " class=\"" + ClassItem + "\"";
    if (!tag_id_.empty()) attributes += " id=\"" + tag_id_ + "\"";
    if (!css.empty()) attributes += " css=\"" + css + "\"";
    item = ReplaceTextIgnoringCase(ContextTag, kItemTag, attributes);
  } else {
    item = ContextTag;
  }
  if (OnBeforeRendererContextItem) OnBeforeRendererContextItem(item);
  return item;
}

TWsContextRule& TWsContextRuleList::Add() {
  // The number is the count plus one at the moment of adding, so the third rule added to a list is
  // named wscontextrule3.
  items_.push_back(std::make_unique<TWsContextRule>(Count() + 1));
  return *items_.back();
}

TWsContextRule* TWsContextRuleList::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

void TWsContextRuleList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

TWsContextRule* TWsContextRuleList::MarkByName(std::string_view name) const {
  for (const auto& rule : items_)
    if (SameTextAscii(rule->ObjectName(), name)) return rule.get();
  return nullptr;
}

TWsContextRule* TWsContextRuleList::ContextByName(std::string_view tag_id) const {
  for (const auto& rule : items_)
    if (SameTextAscii(rule->TagID(), tag_id)) return rule.get();
  return nullptr;
}

std::string TWsContextRules::BuildContext(const std::vector<std::string>& BaseHTML,
                                          bool IgnoreBaseHeader) {
  // Runs before anything is read, so the handler may change the templates and the rule list used
  // below.
  if (OnBeforeRenderer) OnBeforeRenderer(*this);

  std::string page;
  if (!IgnoreBaseHeader) {
    page = StringListText(BaseHTML);
    if (!MasterHtml.empty() && ContainsIgnoringCase(page, MasterHtmlTag))
      page = ReplaceTextIgnoringCase(page, MasterHtmlTag, StringListText(MasterHtml));
  }
  // Master HTML stands alone when the base header is ignored or the base text is empty; a base
  // text without the master tag keeps its own content and leaves the master out.
  if (page.empty()) page = StringListText(MasterHtml);
  if (!IncludeScripts.empty() && ContainsIgnoringCase(page, IncludeScriptsHtmlTag))
    page = ReplaceTextIgnoringCase(page, IncludeScriptsHtmlTag, StringListText(IncludeScripts));

  for (int i = 0; i < Items.Count(); ++i) {
    const TWsContextRule& rule = *Items.Items(i);
    std::string item = rule.ItemText();
    // An item may nest other rules' placeholders; they take those rules' raw templates. A rule
    // never nests itself, and a placeholder that opens the item is left as it stands.
    for (int j = 0; j < Items.Count(); ++j) {
      if (j == i) continue;
      const TWsContextRule& other = *Items.Items(j);
      const std::size_t at = FindIgnoringCase(item, other.TagReplace);
      if (at == std::string::npos || at == 0) continue;
      std::string nested = other.ContextTag;
      if (other.OnBeforeRendererContextItem) other.OnBeforeRendererContextItem(nested);
      item = ReplaceTextIgnoringCase(item, other.TagReplace, nested);
    }
    // Rules replace in list order: a placeholder that an earlier item brings into the page is
    // filled when its own rule comes later, but not when that rule came earlier.
    page = ReplaceTextIgnoringCase(page, rule.TagReplace, item);
  }
  return page;
}

}  // namespace quitandeiro
