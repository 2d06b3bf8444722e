/*
 * Checks the lenient JSON reader, the compact writer, keyed and indexed lookups with put, and the
 * TWsJSONObject and TWsJSONArray access layer. Most tests parse a text with TJSONDocument::Parse
 * and compare either a class:text description of the root or the text that ToJSON writes back.
 * Errors are compared as whole messages, which carry the position, the full source and the next
 * characters. One test changes the process-wide block cache limit and sets it back, so tests that
 * run later see the cache on again.
 */
#include "wire/json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "wire/errors.h"
#include "wire/json_access.h"

namespace quitandeiro {
namespace {

// "class:text" of a value, the two things every reading rule decides.
std::string Describe(const TJSONNode& node) {
  // ClassName and toString together show both how a text was classified and what it converted to,
  // e.g. 0123 gives _Double:123.
  return std::string(node.ClassName()) + ":" + node.toString();
}

std::string DescribeParsed(std::string_view text) {
  return Describe(TJSONDocument::Parse(text).Root());
}

// The message of the parse error text raises, or a marker when it parses.
template <typename Parse>
std::string ErrorOf(std::string_view text, Parse parse) {
  // Only EJSONParseError is caught; any other exception escapes and fails the test, while a clean
  // parse returns a marker that no real message matches.
  try {
    parse(text);
  } catch (const EJSONParseError& e) {
    return e.what();
  }
  return "<parsed>";
}

std::string ParseErrorOf(std::string_view text) {
  return ErrorOf(text, [](std::string_view t) { TJSONDocument::Parse(t); });
}

// Catches the broader EJSONError, which lookups and put raise for missing keys, wrong kinds and
// null keys.
std::string LookupErrorOf(const std::function<void()>& lookup) {
  try {
    lookup();
  } catch (const EJSONError& e) {
    return e.what();
  }
  return "<found>";
}

struct Case {
  std::string_view input;
  std::string_view expected;
};

// A computed result next to the text it should be.
struct Check {
  std::string actual;
  std::string_view expected;
};

// ---- reading single values ----

TEST(JsonReader, UnquotedTextFollowsTheNumberAndLiteralRules) {
  // The class follows the text length as well as the value: nine characters such as 123456789 or
  // -12345678 give _Integer, ten such as 1234567890 or -123456789 give _Int64, and a value past
  // the 64-bit range becomes _Double, written with 15 significant digits (9.22337203685478E18).
  // Hex is an integer only up to 0x7FFFFFFF, and anything that fails to convert stays a string.
  const Case cases[] = {
      {"0", "_Integer:0"},
      {"0123", "_Double:123"},  // a leading zero is a decimal fraction, not octal
      {"00", "_Double:0"},
      {"0.25", "_Double:0.25"},
      {"0x1F", "_Integer:31"},
      {"0X7fffffff", "_Integer:2147483647"},
      {"0x80000000", "_String:0x80000000"},  // past 32 bits: not a number
      {"0x", "_String:0x"},
      {"0xZZ", "_String:0xZZ"},
      {"123456789", "_Integer:123456789"},
      {"-12345678", "_Integer:-12345678"},
      {"+7", "_Integer:7"},
      {"-0", "_Integer:0"},
      {"1234567890", "_Int64:1234567890"},
      {"-123456789", "_Int64:-123456789"},  // ten characters
      {"9223372036854775807", "_Int64:9223372036854775807"},
      {"-9223372036854775808", "_Int64:-9223372036854775808"},
      {"9223372036854775808", "_Double:9.22337203685478E18"},  // does not fit: a fraction
      {"1e3", "_Double:1000"},
      {"1.5", "_Double:1.5"},
      {".5", "_Double:0.5"},
      {"-2.5E-7", "_Double:-2.5E-7"},
      {"1e999", "_String:1e999"},  // converts to nothing: a string
      {"12abc", "_String:12abc"},
      {"-", "_String:-"},
      {".", "_String:."},
      {"1 2", "_String:1 2"},
      {"true", "_Boolean:true"},
      {"FALSE", "_Boolean:false"},
      {"nUlL", "NULL:null"},
      {"truth", "_String:truth"},
      {"hello world  ", "_String:hello world"},
      {"(1)", "_String:(1)"},
      {"caf\xC3\xA9", "_String:caf\xC3\xA9"},
      // unquoted text stops before these characters; the rest of the text is ignored
      {"abc,def", "_String:abc"},
      {"a/b", "_String:a"},
      {"a#b", "_String:a"},
      {"x=1", "_String:x"},
      {"it's", "_String:it's"},
      {"a\tb", "_String:a"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeParsed(c.input), c.expected) << c.input;
}

TEST(JsonReader, QuotedStringsResolveEscapes) {
  const Case cases[] = {
      {R"("a\tb\nc\rd\be\ff")", "a\tb\nc\rd\be\ff"},
      {R"("\"\\\/")", "\"\\/"},
      {R"("\q\x41")", "qx41"},  // any other escaped character stands for itself
      {R"('single "double" inside')", "single \"double\" inside"},
      {R"("it's")", "it's"},
      {R"('\'')", "'"},
      {R"("\u00e9\u00C9")", "\xC3\xA9\xC3\x89"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},  // a surrogate pair joins into one character
      {R"("\uD800x")", "\xEF\xBF\xBDx"},        // a lone surrogate is replaced
      {R"("\uDC00")", "\xEF\xBF\xBD"},
      {R"("\uD83D\n")", "\xEF\xBF\xBD\n"},
      {R"("\u0041\u0042")", "AB"},
      {"\"a\\\nb\"", "a\nb"},  // an escaped raw line feed is that line feed
      {R"("")", ""},
      {"\"true\"", "true"},
      {"\"1\"", "1"},
  };
  for (const auto& c : cases) {
    const TJSONDocument document = TJSONDocument::Parse(c.input);
    EXPECT_TRUE(document.Root().IsString()) << c.input;
    EXPECT_EQ(document.Root().AsString(), c.expected) << c.input;
  }
}

TEST(JsonReader, CommentsAndControlCodesAreWhiteSpace) {
  // Block, line and hash comments and control characters, even between a key and its colon, are
  // skipped like blanks, and parsing stops after the first complete value, so the unclosed comment
  // at the end of the last text is never read.
  const char* texts[] = {
      "/* lead */ {#hash\n \"a\" // line\n : /**/ 1 /* * / */}",
      "\x01\x02{\x1F\"a\"\x7:\x10" "1\r\n}",
      "{'a'=1}# trailing comment without end of line",
      "{\"a\":1}/* reading stops after the first value",
  };
  for (const char* text : texts) {
    const TJSONDocument document = TJSONDocument::Parse(text);
    ASSERT_TRUE(document.Root().IsObject()) << text;
    EXPECT_EQ(document.Root().ToJSON(), R"({"a":1})") << text;
  }
}

// ---- objects and arrays ----

TEST(JsonReader, LenientObjectReadsEveryMember) {
  // Members may be split by ; or , and keyed with :, = or =>, with optional quotes around keys. In
  // the array, the empty slot between two commas becomes an absent element while the trailing
  // comma adds nothing, so three elements remain.
  const TJSONDocument document = TJSONDocument::Parse(R"({'a':1; b=2, "c"=>[1,,2,],})");
  const TJSONObject& object = *document.Root().AsObject();
  ASSERT_EQ(object.length(), 3u);
  EXPECT_EQ(object.member(0).key(), "a");
  EXPECT_EQ(Describe(object.member(0).value()), "_Integer:1");
  EXPECT_EQ(object.member(1).key(), "b");
  EXPECT_EQ(Describe(object.member(1).value()), "_Integer:2");
  EXPECT_EQ(object.member(2).key(), "c");
  const TJSONArray& array = *object.member(2).value().AsArray();
  ASSERT_EQ(array.length(), 3u);
  EXPECT_EQ(Describe(array.elements()[0]), "_Integer:1");
  EXPECT_TRUE(array.elements()[1].IsAbsent());
  EXPECT_EQ(Describe(array.elements()[2]), "_Integer:2");
  // The absent element is written as null.
  EXPECT_EQ(document.Root().ToJSON(), R"({"a":1,"b":2,"c":[1,null,2]})");
}

TEST(JsonReader, KeysOfAnyKindAreTakenInTheirTextForm) {
  // A key that is itself a value is stored as the text the writer would give it: 1.50 becomes 1.5,
  // 0x10 becomes 16, containers are written compactly, and an unquoted key keeps its inner blank.
  const TJSONDocument document =
      TJSONDocument::Parse("{1.50:a, true:b, null:c, [1,'x']:d, {k:v}:e, 0x10:f, my key:g}");
  std::vector<std::string> keys;
  for (const TJSONMember& member : document.Root().AsObject()->members())
    keys.emplace_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"1.5", "true", "null", R"([1,"x"])", R"({"k":"v"})",
                                            "16", "my key"}));
}

TEST(JsonReader, ArraySeparatorsLeaveAbsentElements) {
  // Each separator not preceded by a value adds an absent element, and a separator right after a
  // value adds none: [,,] has two, [1,] has one. Text after the first complete value is ignored.
  const Case cases[] = {
      {"[]", "[]"},
      {"[,]", "[null]"},
      {"[,,]", "[null,null]"},
      {"[1,]", "[1]"},
      {"[1;2;]", "[1,2]"},
      {"[;1]", "[null,1]"},
      {"[1,,,2]", "[1,null,null,2]"},
      {"[ [ ] , { } ]", "[[],{}]"},
      {"[1] trailing ] garbage", "[1]"},
      {"{\"a\":1}}", R"({"a":1})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TJSONDocument::Parse(c.input).Root().ToJSON(), c.expected) << c.input;
}

TEST(JsonReader, DuplicateKeysAreKeptAndLookupTakesTheFirstIgnoringCase) {
  // Both members keep their place and are written back; get compares keys ignoring case and
  // returns the first match, so a and A both read 1, and opt gives nullptr instead of throwing.
  const TJSONDocument document = TJSONDocument::Parse(R"({"A":1,"a":2,"b":3})");
  const TJSONObject& object = *document.Root().AsObject();
  EXPECT_EQ(object.length(), 3u);
  EXPECT_EQ(object.get("a").AsInt64(), 1);
  EXPECT_EQ(object.get("A").AsInt64(), 1);
  EXPECT_EQ(object.get("B").AsInt64(), 3);
  EXPECT_EQ(object.opt("c"), nullptr);
  EXPECT_EQ(document.Root().ToJSON(), R"({"A":1,"a":2,"b":3})");
}

TEST(JsonReader, NestingIsBoundedWithAParseError) {
  // Exactly kJSONMaxDepth levels are accepted; one more fails.
  const std::string fits = std::string(kJSONMaxDepth, '[') + std::string(kJSONMaxDepth, ']');
  EXPECT_TRUE(TJSONDocument::Parse(fits).Root().IsArray());

  const std::string deep(kJSONMaxDepth + 1, '[');
  // With kJSONMaxDepth+1 brackets the reported character is kJSONMaxDepth+2, one past the end of
  // the text, so the next-characters part is empty.
  EXPECT_EQ(ParseErrorOf(deep), "Nesting too deep at character " +
                                    std::to_string(kJSONMaxDepth + 2) + " of " + deep +
                                    " next to : ");
  // Objects count too, and so do containers used as keys.
  std::string objects;
  for (int i = 0; i <= kJSONMaxDepth; ++i) objects += "{";
  // Only the start of the message is compared here.
  EXPECT_EQ(ParseErrorOf(objects).rfind("Nesting too deep at character ", 0), 0u);
  // A hostile document far deeper than the limit fails the same way instead of exhausting the
  // stack.
  EXPECT_EQ(ParseErrorOf(std::string(200000, '[')).rfind("Nesting too deep", 0), 0u);
}

// Large texts go through the per-thread block cache; each document must still read exactly its
// own text whichever thread frees it, and with the cache off.
TEST(JsonReader, LargeDocumentsReadCorrectlyOneAfterAnother) {
  // Builds an array of count small objects with seven repeating keys, filled with one letter, so
  // that a text read back from the other document cannot pass for this one.
  const auto make = [](char letter, int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
      if (i != 0) text += ',';
      text += "{\"k" + std::to_string(i % 7) + "\":\"" + std::string(20, letter) + "\",\"n\":" +
              std::to_string(i) + "}";
    }
    return text + "]";
  };
  const std::string first = make('a', 20000);
  const std::string second = make('b', 30000);
  // Guards against the texts becoming too small for the large-text path that the comment above
  // this test describes.
  ASSERT_GT(first.size(), 512u << 10);

  TJSONDocument document = TJSONDocument::Parse(first);
  EXPECT_EQ(document.Root().ToJSON(), first);
  std::thread([&] {
    TJSONDocument other = TJSONDocument::Parse(second);
    EXPECT_EQ(other.Root().ToJSON(), second);
    // Moving into document frees the first document on this second thread, not on the thread that
    // parsed it.
    document = std::move(other);  // the first document is freed on this thread
  }).join();
  EXPECT_EQ(document.Root().ToJSON(), second);
  // Reassigning frees the second document here, after the thread that parsed it has ended.
  document = TJSONDocument::Parse(first);  // the second is freed here, after its thread ended
  EXPECT_EQ(document.Root().ToJSON(), first);

  // With the limit at 0 the cache holds nothing, and parsing must still give the same text.
  SetJSONBlockCacheLimit(0);
  document = TJSONDocument::Parse(second);
  EXPECT_EQ(document.Root().ToJSON(), second);
  // Set back to 16 MiB so that tests running later in this process parse with the cache on.
  SetJSONBlockCacheLimit(std::size_t{16} << 20);
}

// ---- reading failures ----

TEST(JsonReader, FailuresCarryPositionSourceAndNextCharacters) {
  const Case cases[] = {
      {"", "Missing value. at character 1 of  next to : "},
      {"{", "A TJSONObject must end with \"}\" at character 2 of { next to : "},
      {"{,}", "Missing value. at character 2 of {,} next to : ,}"},
      {R"({"a":})", R"(Missing value. at character 6 of {"a":} next to : })"},
      {R"({"a":1,,})", R"(Missing value. at character 8 of {"a":1,,} next to : ,})"},
      {R"({"a" 1})", R"(Expected a ":" after a key at character 7 of {"a" 1} next to : })"},
      {R"({"a")", R"(Expected a ":" after a key at character 5 of {"a" next to : )"},
      {R"({"a":1)", R"(Expected a "," or "}" at character 7 of {"a":1 next to : )"},
      {R"({"a":1])", R"(Expected a "," or "}" at character 8 of {"a":1] next to : )"},
      {"[1}", R"(Expected a "," or "]" at character 4 of [1} next to : )"},
      {"[1", R"(Expected a "," or "]" at character 3 of [1 next to : )"},
      {"[", "Missing value. at character 2 of [ next to : "},
      {"[1,", "Missing value. at character 4 of [1, next to : "},
      {R"("abc)", R"(Unterminated string at character 5 of "abc next to : )"},
      {"\"ab\ncd\"", "Unterminated string at character 5 of \"ab\ncd\" next to : cd\""},
      {"'ab\r'", "Unterminated string at character 5 of 'ab\r' next to : '"},
      {R"("ab\)", R"(Unterminated string at character 5 of "ab\ next to : )"},
      {R"("\u12)", R"(Unterminated string at character 6 of "\u12 next to : )"},
      {"/* open", "Unclosed comment. at character 8 of /* open next to : "},
      {"[1, /* open", "Unclosed comment. at character 12 of [1, /* open next to : "},
      {"/", "Missing value. at character 1 of / next to : /"},
      {R"("\uZZZZ")",
       R"('\uZZZZ' is not a valid hexadecimal escape at character 8 of "\uZZZZ" next to : ")"},
      {R"("\u12"x")", R"('\u12"x' is not a valid hexadecimal escape at character 8 of "\u12"x" next to : ")"},
      // the next 10 characters, counted from the cursor
      {R"({"a" xyzabcdefghijklmnop})",
       R"(Expected a ":" after a key at character 7 of {"a" xyzabcdefghijklmnop} next to : yzabcdefgh)"},
      // positions count characters, not bytes
      {"{\"\xC3\xA9\" x\xC3\xA9}",
       "Expected a \":\" after a key at character 7 of {\"\xC3\xA9\" x\xC3\xA9} next to : "
       "\xC3\xA9}"},
      {"{\"a\" \xC3\xA9x}",
       "Expected a \":\" after a key at character 7 of {\"a\" \xC3\xA9x} next to : x}"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseErrorOf(c.input), c.expected) << c.input;
}

TEST(JsonReader, TypedEntryPointsRequireTheirKind) {
  const auto object = [](std::string_view t) { TJSONDocument::ParseObject(t); };
  const auto array = [](std::string_view t) { TJSONDocument::ParseArray(t); };
  // The reported position is just past the first non-blank character, so [1] fails at character 2
  // with 1] next, and " {}" at character 3.
  EXPECT_EQ(ErrorOf("[1]", object),
            R"(A TJSONObject must begin with "{" at character 2 of [1] next to : 1])");
  EXPECT_EQ(ErrorOf("", object), R"(A TJSONObject must begin with "{" at character 1 of  next to : )");
  EXPECT_EQ(ErrorOf(" {}", array),
            R"(A TJSONArray must start with "[" at character 3 of  {} next to : })");
  // Blanks and comments before the opening character are skipped before its kind is checked.
  EXPECT_EQ(ErrorOf(" /**/ {}", object), "<parsed>");
  EXPECT_EQ(ErrorOf("[]", array), "<parsed>");
}

// ---- writing ----

TEST(JsonWriter, QuotesStringsWithItsOwnEscaping) {
  const Case cases[] = {
      {"a b", R"("a\u0020b")"},
      {"</x>", R"("\u003C\/x\u003E")"},
      {"a/b", R"("a\u002Fb")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\"\\", R"("\"\\")"},
      {"!$'()*-.09@AZ_az", R"("!$'()*-.09@AZ_az")"},
      {"a:b,c{}", R"("a\u003Ab\u002Cc\u007B\u007D")"},
      {std::string_view("\x01\x1F\x7F\0", 4), R"("\u0001\u001F\u007F\u0000")"},
      {"\xC3\xA9", R"("\u00E9")"},
      {"\xE2\x82\xAC", R"("\u20AC")"},
      {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},
      {"\xFF" "a", R"("\uFFFDa")"},  // malformed UTF-8 is written as the replacement character
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteJSONString(c.input), c.expected) << c.input;
}

TEST(JsonWriter, WritesValuesCompactly) {
  // Numbers are written in a short form with an upper-case E for large and small magnitudes: 1e20
  // gives 1E20 and -0.000001 gives -1E-6, while 0.0001 stays as is. Keys use the same escaping as
  // strings.
  const Case cases[] = {
      {R"({ "x" : 1.50 , "y" : 1e20, "z": -0.000001, "w": 0.0001 })",
       R"({"x":1.5,"y":1E20,"z":-1E-6,"w":0.0001})"},
      {"[true, FALSE, Null, 'null', 1234567890]", R"([true,false,null,"null",1234567890])"},
      {R"({"k y":{"a":[]},"e":{}})", R"({"k\u0020y":{"a":[]},"e":{}})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TJSONDocument::Parse(c.input).Root().ToJSON(), c.expected) << c.input;
}

TEST(JsonWriter, WrittenTextReadsBackToTheSameText) {
  // The check is that writing is stable, the written text read again writing the same text, not
  // that it matches the lenient input.
  const char* texts[] = {
      R"({'a':1; b=2, "c"=>[1,,2,], d: "caf\u00e9 \uD83D\uDE00 <\/tag>", e: [{}, [], null]})",
      "{\"ctl\":\"\\u0001\\u007f\\b\",\"n\":[0123, 0x1F, -1e-300, 1.5e308]}",
      "[\"\xFF\xFE\", 'x\\'y', unquoted text, 9999999999]",
  };
  for (const char* text : texts) {
    const std::string written = TJSONDocument::Parse(text).Root().ToJSON();
    EXPECT_EQ(TJSONDocument::Parse(written).Root().ToJSON(), written) << text;
  }
}

// ---- lookups and put ----

TEST(JsonLookup, FailuresNameTheKeyOrIndex) {
  // The second element of list is absent; the third is an explicit null.
  const TJSONDocument document = TJSONDocument::Parse(R"({"list":[1,,null],"n":5})");
  const TJSONObject& object = *document.Root().AsObject();
  const TJSONArray& list = object.getJSONArray("LIST");
  const Check checks[] = {
      {LookupErrorOf([&] { object.get("missing"); }), R"(TJSONObject["missing"] not found.)"},
      {LookupErrorOf([&] { object.get("a b"); }), R"(TJSONObject["a\u0020b"] not found.)"},
      {LookupErrorOf([&] { object.getJSONArray("n"); }), R"(TJSONObject["n"] is not a TJSONArray.)"},
      {LookupErrorOf([&] { object.getJSONArray("x"); }), R"(TJSONObject["x"] not found.)"},
      {LookupErrorOf([&] { object.get(std::nullopt); }), "Null key"},
      {LookupErrorOf([&] { object.opt(std::nullopt); }), "Null key"},
      {LookupErrorOf([&] { list.get(1); }), "TJSONArray[1] not found."},  // left out
      {LookupErrorOf([&] { list.get(3); }), "TJSONArray[3] not found."},
      {LookupErrorOf([&] { list.get(-1); }), "TJSONArray[-1] not found."},
      {LookupErrorOf([&] { list.get(2); }), "<found>"},  // null is a value
  };
  for (const auto& c : checks) EXPECT_EQ(c.actual, c.expected);
  // opt returns nullptr for an absent element where get throws.
  EXPECT_EQ(list.opt(1), nullptr);
  EXPECT_TRUE(list.get(2).IsNull());
}

TEST(JsonLookup, PutReplacesTheFirstMatchOrAppendsAndOwnsItsCopy) {
  TJSONDocument document = TJSONDocument::Parse(R"({"A":1,"a":2})");
  TJSONObject& object = *document.Root().AsObject();
  {
    std::string transient = "temporary text";
    // put matches keys ignoring case and replaces the value of the first match, so A keeps its
    // spelling but takes the new string, and a stays 2.
    object.put("a", TJSONNode::String(transient));
    const TJSONDocument other = TJSONDocument::Parse(R"({"inner":["x",{"y":"z"}]})");
    object.put("nested", other.Root());
    // Overwriting the source after put must not show in the output, so put keeps its own copy of
    // the string and of the other document's subtree.
    transient.assign(transient.size(), '#');
  }  // the sources are gone; the object keeps its own copies
  object.put("n", TJSONNode::Double(2.5));
  // A default TJSONNode is written as null; keys not found are appended in the order they are put.
  object.put("none", TJSONNode());
  // The throwing put adds nothing, as the expected text shows.
  EXPECT_THROW(object.put(std::nullopt, TJSONNode::Null()), EJSONError);
  EXPECT_EQ(document.Root().ToJSON(),
            R"({"A":"temporary\u0020text","a":2,"nested":{"inner":["x",{"y":"z"}]},"n":2.5,)"
            R"("none":null})");

  // put on an array appends, keeping the order of the calls.
  TJSONDocument list = TJSONDocument::NewArray();
  for (int i = 0; i < 10; ++i) list.Root().AsArray()->put(TJSONNode::Integer(i));
  EXPECT_EQ(list.Root().ToJSON(), "[0,1,2,3,4,5,6,7,8,9]");
}

// ---- access layer ----

std::string DescribePair(const TWsJSONPair& pair) {
  // Joins the null flag (null or -), the class, the name and the value text, so one string shows
  // all four fields of a pair.
  return std::string(pair.IsNull ? "null" : "-") + "|" + pair.ClassName + "|" + pair.Name + "|" +
         pair.Value;
}

TEST(JsonAccess, CreateDecidesByTheFirstCharacter) {
  // Create looks only at the first character: { reads an object, [ reads an array, and anything
  // else, leading blanks included, gives an empty object rather than an error. Text after the
  // value is ignored.
  const Case cases[] = {
      {R"({"a":1})", R"({"a":1})"},
      {"[1,2]", "[1,2]"},
      {R"( {"a":1})", "{}"},  // leading white space: not an object
      {"", "{}"},
      {"null", "{}"},
      {"x[1]", "{}"},
      {R"({"a":1} extra)", R"({"a":1})"},
  };
  for (const auto& c : cases) {
    const TWsJSONObject wrapper = TWsJSONObject::Create(c.input);
    EXPECT_FALSE(wrapper.HoldsNothing()) << c.input;
    EXPECT_EQ(wrapper.ToJSON(), c.expected) << c.input;
  }
  // The leading blank makes this an empty object, so it has no pairs.
  EXPECT_EQ(TWsJSONObject::Create(" [1]").PairCount(), 0);
  // A text that begins as an object or array but is malformed still throws the parse error.
  EXPECT_THROW(TWsJSONObject::Create("{\"a\":"), EJSONParseError);
  EXPECT_THROW(TWsJSONObject::Create("[1 2 }"), EJSONParseError);
}

TEST(JsonAccess, ObjectMembersByPosition) {
  const TWsJSONObject object = TWsJSONObject::Create(
      R"({"A":1,"a":2,"s":"txt","n":null,"q":"null","o":{"k":[1, 'v']},"d":1.50,"b":true,)"
      R"("big":12345678901,"e":""})");
  ASSERT_EQ(object.PairCount(), 10);
  // A pair reads its value by name, so the repeated key a reads the first match A's 1. The string
  // null counts as null with an empty value while keeping its _String class, containers give their
  // compact JSON as value, and a position out of range gives an empty pair. GetPairN ignores case
  // and reports the key as stored.
  const Check checks[] = {
      {DescribePair(object.GetPair(0)), "-|_Integer|A|1"},
      {DescribePair(object.GetPair(1)), "-|_Integer|a|1"},  // a repeated key reads the first value
      {DescribePair(object.GetPair(2)), "-|_String|s|txt"},
      {DescribePair(object.GetPair(3)), "null|NULL|n|"},
      {DescribePair(object.GetPair(4)), "null|_String|q|"},  // the string "null" reads as null
      {DescribePair(object.GetPair(5)), R"(-|TJSONObject|o|{"k":[1,"v"]})"},
      {DescribePair(object.GetPair(6)), "-|_Double|d|1.5"},
      {DescribePair(object.GetPair(7)), "-|_Boolean|b|true"},
      {DescribePair(object.GetPair(8)), "-|_Int64|big|12345678901"},
      {DescribePair(object.GetPair(9)), "-|_String|e|"},
      {DescribePair(object.GetPair(10)), "-|||"},
      {DescribePair(object.GetPair(-1)), "-|||"},
      {DescribePair(object.GetPairN("S")), "-|_String|s|txt"},
      {DescribePair(object.GetPairN("a")), "-|_Integer|A|1"},
      {DescribePair(object.GetPairN("Q")), "null|_String|q|"},
      {DescribePair(object.GetPairN("missing")), "-|||"},
  };
  for (const auto& c : checks) EXPECT_EQ(c.actual, c.expected);
}

TEST(JsonAccess, ParameterWhoseNameIsAHeaderKeyReadsTheHeaderValue) {
  const TWsJSONObject param = TWsJSONObject::Create(
      R"({"ObjectType":"toParam","Direction":"odIN","Encoded":"false","ValueType":"ovString",)"
      R"("direction":"value"})");
  // Pair 4 is named direction, but the case-insensitive lookup by name finds Direction first, so
  // the value read is odIN.
  EXPECT_EQ(DescribePair(param.GetPair(4)), "-|_String|direction|odIN");
}

TEST(JsonAccess, ArrayElementsByPosition) {
  const TWsJSONObject array = TWsJSONObject::Create(
      R"(["s",{"k":"v","k2":2},{},5,null,,[1,2],true,"null",{"first":null},-0.5,"  "])");
  // The left-out element between null and [1,2] still counts, which makes 12.
  ASSERT_EQ(array.PairCount(), 12);
  // Elements have no keys, so names are made up: strings and containers take arrayobj plus the
  // index, numbers, booleans and null take their own text, and a non-empty object stands for its
  // first member's name and value. An absent element reads like null.
  const Check checks[] = {
      {DescribePair(array.GetPair(0)), "-|_String|arrayobj0|s"},
      {DescribePair(array.GetPair(1)), "-|_String|k|v"},  // first member of the object
      {DescribePair(array.GetPair(2)), "-|TJSONObject|arrayobj2|{}"},
      {DescribePair(array.GetPair(3)), "-|_Integer|5|5"},
      {DescribePair(array.GetPair(4)), "null|NULL|null|"},
      {DescribePair(array.GetPair(5)), "null|NULL|null|"},  // left out
      {DescribePair(array.GetPair(6)), "-|TJSONArray|arrayobj6|[1,2]"},
      {DescribePair(array.GetPair(7)), "-|_Boolean|true|true"},
      {DescribePair(array.GetPair(8)), "null|_String|arrayobj8|"},
      {DescribePair(array.GetPair(9)), "null|NULL|first|"},
      {DescribePair(array.GetPair(10)), "-|_Double|-0.5|-0.5"},
      {DescribePair(array.GetPair(11)), "-|_String|arrayobj11|  "},
      {DescribePair(array.GetPair(12)), "-|||"},
      {DescribePair(array.GetPairN("k")), "-|||"},  // names are looked up in objects only
  };
  for (const auto& c : checks) EXPECT_EQ(c.actual, c.expected);
}

TEST(JsonAccess, OpeningArraysAndElements) {
  const TWsJSONObject root = TWsJSONObject::Create(
      R"({"Rows":[[1,"a"],{"x":1},null,,"text",7],"scalar":3,"obj":{"in":[9]}})");

  // OpenArray by name ignores case, so rows finds Rows; a non-array or missing member gives a
  // wrapper that holds nothing, which reports no pairs, an empty text and empty pairs.
  const TWsJSONArray rows = root.OpenArray("rows");
  ASSERT_FALSE(rows.HoldsNothing());
  EXPECT_EQ(rows.ElementCount(), 6);
  EXPECT_TRUE(root.OpenArray("scalar").HoldsNothing());  // not an array
  EXPECT_TRUE(root.OpenArray("obj").HoldsNothing());
  EXPECT_TRUE(root.OpenArray("missing").HoldsNothing());
  EXPECT_EQ(root.OpenArray("missing").PairCount(), 0);
  EXPECT_EQ(root.OpenArray("missing").ToJSON(), "");
  EXPECT_EQ(DescribePair(root.OpenArray("missing").GetPair(0)), "-|||");
  // An array has no keys, so opening it by name always holds nothing.
  EXPECT_TRUE(rows.OpenArray("anything").HoldsNothing());  // keys exist in objects only

  // By index, OpenArray and GetObject wrap the element; null, absent, out-of-range and negative
  // indexes hold nothing.
  const TWsJSONArray first = rows.OpenArray(0);
  EXPECT_EQ(first.ElementCount(), 2);
  EXPECT_EQ(DescribePair(first.GetPair(1)), "-|_String|arrayobj1|a");
  EXPECT_EQ(rows.GetObject(1).ToJSON(), R"({"x":1})");
  EXPECT_EQ(DescribePair(rows.GetObject(1).GetPairN("X")), "-|_Integer|x|1");
  EXPECT_TRUE(rows.GetObject(2).HoldsNothing());  // null
  EXPECT_TRUE(rows.GetObject(3).HoldsNothing());  // left out
  EXPECT_TRUE(rows.GetObject(6).HoldsNothing());  // past the end
  EXPECT_TRUE(rows.GetObject(-1).HoldsNothing());
  EXPECT_TRUE(rows.OpenArray(3).HoldsNothing());
  // On an object, an index picks a member by position: index 2 is obj, whose single member in
  // gives a count of 1.
  EXPECT_EQ(root.OpenArray(2).ElementCount(), 1);  // an object's member by position
  EXPECT_EQ(root.OpenArray(2).OpenArray("IN").ToJSON(), "[9]");

  // A single value: one pair, with its text and class.
  const TWsJSONObject single = rows.GetObject(5);
  // A scalar element wraps as one pair with an empty name; its ToJSON is the value's own JSON,
  // with quotes for strings.
  EXPECT_EQ(single.PairCount(), 1);
  EXPECT_EQ(DescribePair(single.GetPair(0)), "-|_Integer||7");
  EXPECT_EQ(DescribePair(single.GetPair(1)), "-|||");
  EXPECT_EQ(rows.GetObject(4).ToJSON(), R"("text")");
  EXPECT_TRUE(single.OpenArray(0).HoldsNothing());

  // A text that Create read as an array, taken element by element.
  const TWsJSONArray top(TWsJSONObject::Create(R"([{"a":2},null])"));
  // Wrapping the Create result as an array gives element access to a top-level array.
  EXPECT_EQ(top.ElementCount(), 2);
  EXPECT_EQ(top.GetObject(0).ToJSON(), R"({"a":2})");
  EXPECT_TRUE(top.GetObject(1).HoldsNothing());
}

TEST(JsonAccess, OpenedWrappersOutliveTheirParent) {
  TWsJSONArray inner;
  {
    const TWsJSONObject root = TWsJSONObject::Create(R"({"list":[{"name":"kept"}]})");
    inner = root.OpenArray("list");
  }
  // root is destroyed by now; the wrappers opened from it must still read the parsed data.
  EXPECT_EQ(DescribePair(inner.GetObject(0).GetPair(0)), "-|_String|name|kept");
}

}  // namespace
}  // namespace quitandeiro
