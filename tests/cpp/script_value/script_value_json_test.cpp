/*
 * Tests the conversion of the web engine's script values into nlohmann::json. Each message is
 * evaluated in a context the fixture creates for each test. Its conversion is compared with what
 * the engine's own JSON.stringify text parses to, using same, which also requires the same kind of
 * number. Further tests check that ordinary messages are read directly, that the depth limit holds
 * one level either side, and that read_script_message returns the readable part of a message
 * together with the path and cause of every member it could not read.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/gtk/script_value_json.h"

namespace {

using host::gtk::read_script_message;
using host::gtk::read_script_value;
using host::gtk::script_value_to_json;
using nlohmann::json;

// The page's messages used to be converted this way; every value must still
// come out the same.
json stringified(JSCValue* value) {
  // A null result from the engine becomes a discarded value, so a refusal matches only a
  // conversion that is discarded too.
  char* text = jsc_value_to_json(value, 0);
  if (text == nullptr) return json(json::value_t::discarded);
  // With exceptions off, text the parser refuses, such as escapes of lone surrogates, gives a
  // discarded value instead of a throw.
  json parsed = json::parse(text, nullptr, false);
  g_free(text);
  return parsed;
}

// Equal including the kind of number (unsigned, signed, float), which the
// page sees in error texts such as "invalid type: integer `5`".
bool same(const json& a, const json& b) {
  // operator== treats 5u, 5 and 5.0 as equal, so the types are compared first. Objects and arrays
  // recurse, so this rule holds at every depth.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      // Objects match by key, not by order. With equal sizes, finding every key of a in b means
      // the two key sets agree.
      auto other = b.find(it.key());
      if (other == b.end() || !same(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same(a[i], b[i])) return false;
    }
    return true;
  }
  // operator== reports discarded values as unequal even to each other, so the case where both are
  // discarded is settled here.
  if (a.is_discarded()) return true;
  return a == b;
}

std::string shown(const json& value) {
  if (value.is_discarded()) return "<discarded>";
  // ensure_ascii escapes every non-ASCII character, so a failure message shows code points. The
  // replace handler lets invalid UTF-8 be printed instead of throwing.
  return value.dump(-1, ' ', true, json::error_handler_t::replace) + " (" + value.type_name() + ")";
}

class ScriptValueJson : public ::testing::Test {
 protected:
  void SetUp() override { context_ = jsc_context_new(); }
  void TearDown() override { g_object_unref(context_); }

  JSCValue* evaluate(const std::string& source) {
    // Clears any exception left by an earlier evaluation, so the check below sees only this
    // source's. Every source in these tests must evaluate without throwing.
    jsc_context_clear_exception(context_);
    JSCValue* value = jsc_context_evaluate(context_, source.c_str(), static_cast<gssize>(source.size()));
    EXPECT_EQ(jsc_context_get_exception(context_), nullptr) << source;
    return value;
  }

  // Compares the conversion of one source with the stringify baseline, printing both on a
  // mismatch.
  void expect_as_before(const std::string& source) {
    JSCValue* value = evaluate(source);
    const json expected = stringified(value);
    const json actual = script_value_to_json(value);
    EXPECT_TRUE(same(actual, expected)) << source << "\n  now:    " << shown(actual) << "\n  before: "
                                        << shown(expected);
    g_object_unref(value);
  }

  bool read_directly(const std::string& source) {
    JSCValue* value = evaluate(source);
    json out;
    // Only the returned flag is used: whether the value was read directly rather than by
    // stringifying it.
    const bool direct = read_script_value(value, out);
    g_object_unref(value);
    return direct;
  }

  // Created in SetUp and released in TearDown, once per test.
  JSCContext* context_ = nullptr;
};

// Messages as the page's binding posts them, with what their members may hold.
const char* const kOrdinaryMessages[] = {
    "({id: 1, cmd: 'save_document', args: {path: '/tmp/notes.json', content: '{\"sections\": []}'}})",
    "({id: 2, cmd: 'open_document', args: {}})",
    // numbers: integers unsigned or signed, fractions and exponents as floats
    "({args: {a: 0, b: -0, c: 5, d: -5, e: 1.5, f: -1.5, g: 0.1, h: 123456789.125, i: 5e-324}})",
    "({args: {a: 2 ** 53, b: -(2 ** 53), c: 2 ** 53 - 1, d: 1e21, e: -1e21, f: 1e300, g: 4294967296}})",
    "({args: {a: NaN, b: Infinity, c: -Infinity, d: [NaN, -Infinity]}})",
    // members JSON.stringify leaves out, array elements it writes as null
    "({args: {gone: undefined, f() {}, kept: null, list: [undefined, function () {}, , 3]}})",
    // texts: control characters, NUL, paired surrogates, long ones
    "({args: {a: '', b: 'a\\u0000b\\u0000', c: 'line\\nnext\\ttab\\u0001\\u001f\"\\\\', d: 'é中\\ud83d\\ude00'}})",
    "({args: {content: 'x'.repeat(200000) + '\\u00e9'.repeat(1000) + '\\ud83d\\ude00'}})",
    // every length of UTF-8 sequence at its edges; texts longer, then shorter than the one before
    "({args: {list: ['\\u007f\\u0080\\u07ff\\u0800\\ud7ff\\ue000\\uffff\\ud800\\udc00\\udbff\\udfff'.repeat(300),"
    " 'short', '\\u00e9'.repeat(5000), 'x', '']}})",
    // longer than a part of a text sent ahead
    "({args: {whole: '\\u00e9\\ud83d\\ude00'.repeat(400000) + 'end', after: 'a\\u0000b'}})",
    // names: empty, numeric, non-ASCII, one that looks like the prototype link
    "({args: {'': 1, '0': 2, '10': 3, 'ü名😀': 4, ['__proto__']: 5, 'a b': {'c.d': 6}}})",
    // nesting
    "({args: {a: [[], [[]], [1, [2, [3, {b: [true, false, null]}]]]], o: {p: {q: {r: {}}}}}})",
    "({args: Object.assign(Object.create(null), {plain: 1, nested: Object.create(null)})})",
    "({args: {list: Array.from({length: 1000}, (_, i) => i - 500)}})",
    "({args: {get computed() { return 'from a getter'; }}})",
    "({args: {extra: Object.assign([1, 2], {name: 'left out'})}})",
    "({args: Object.create({inherited: 1}, {own: {value: 2, enumerable: true}, hidden: {value: 3}})})",
    "[1, 'two', {three: 3}]",
};

// Values JSON.stringify treats in its own way, or that it refuses.
const char* const kSpecialMessages[] = {
    "({args: {when: new Date(0), never: new Date(NaN)}})",
    "({args: {n: new Number(5), s: new String('s'), b: new Boolean(false)}})",
    "({args: {bytes: new Uint8Array([1, 2, 255]), buffer: new ArrayBuffer(4), view: new DataView(new ArrayBuffer(2))}})",
    "({args: {map: new Map([[1, 2]]), set: new Set([1]), re: /re/g, error: new Error('x')}})",
    "({args: {custom: {toJSON() { return 'mine'; }}, data: {toJSON: 3}}})",
    "({args: {custom: {toJSON(key) { return key; }}}})",
    "({args: {big: 10n}})",
    "({args: {big: Object(10n)}})",
    "({args: {symbol: Symbol('s'), list: [Symbol('t')]}})",
    "({args: {a: 2 ** 53 + 2, b: 2 ** 63, c: -(2 ** 63), d: 2 ** 64, e: 1e20, f: -(2 ** 60)}})",
    // lone surrogates: in texts, in names
    "({args: {path: 'x\\ud800y'}})",
    "({args: {path: 'x\\udc00'}})",
    "({args: {list: ['\\ud83d']}})",
    "({args: {path: 'x'.repeat(5000) + '\\ud800'}})",
    "({args: {path: 'x'.repeat(1 << 21) + '\\udc00'}})",
    "({args: {['x\\ud800']: 1}})",
    "({args: {['a\\u0000b']: 1}})",
    "({args: {['a\\u0000b']: 1, a: 2}})",
    "({args: {text: 'replacement \\ufffd character'}})",
    // cycles, deep nesting, long arrays
    "(() => { const o = {cmd: 'x'}; o.args = o; return o; })()",
    "(() => { const a = []; a.push({a}); return {args: a}; })()",
    "(() => { let o = {}; for (let i = 0; i < 150; i++) o = {o}; return {args: o}; })()",
    "(() => { let o = []; for (let i = 0; i < 150; i++) o = [o]; return {args: o}; })()",
    "({raw: Array.from({length: 5000}, (_, i) => i % 256)})",
    "({raw: Array.from({length: 1001}, (_, i) => i % 3 ? i : undefined)})",
    "({args: {proxy: new Proxy({a: 1}, {}), proxied: new Proxy([1, 2], {})}})",
    "(function () {})",
};

TEST_F(ScriptValueJson, OrdinaryMessagesComeOutAsBefore) {
  for (const char* source : kOrdinaryMessages) expect_as_before(source);
}

TEST_F(ScriptValueJson, SpecialValuesComeOutAsBefore) {
  for (const char* source : kSpecialMessages) expect_as_before(source);
}

// Every ordinary message must be read directly. Special messages are not held to this.
TEST_F(ScriptValueJson, OrdinaryMessagesAreReadWithoutStringifying) {
  for (const char* source : kOrdinaryMessages) EXPECT_TRUE(read_directly(source)) << source;
}

TEST_F(ScriptValueJson, TextsWithLoneSurrogatesAreLeftToTheGeneralPath) {
  // The engine cannot carry them into UTF-8; the parser refuses their escapes.
  EXPECT_FALSE(read_directly("({args: {path: 'x\\ud800y'}})"));
  // On the general path a lone trailing surrogate discards the whole result, not just the member
  // that holds it.
  JSCValue* value = evaluate("({cmd: 'save_document', args: {content: 'a\\udfffb'}})");
  EXPECT_TRUE(script_value_to_json(value).is_discarded());
  g_object_unref(value);
}

TEST_F(ScriptValueJson, ValuesNestedDeeperThanTheLimitAreRefused) {
  // Levels: the value itself is the first. Deep parts are found on the direct
  // path, inside values converted on their own, and on the general path.
  const struct {
    const char* source;
    // The value itself counts as level 1. In the first case, {} is wrapped 49 times, which gives
    // 50 nested objects.
    int levels;  // how deep it nests
  } cases[] = {
      {"(() => { let o = {}; for (let i = 1; i < 50; i++) o = {o}; return o; })()", 50},
      {"(() => { let o = []; for (let i = 1; i < 50; i++) o = [o]; return o; })()", 50},
      {"(() => { let o = 'leaf'; for (let i = 0; i < 50; i++) o = {o}; return o; })()", 50},
      {"(() => { let o = {}; for (let i = 1; i < 48; i++) o = [o]; return {list: Array(2000).fill(0).concat([o])}; })()",
       50},
      {"(() => { let o = {}; for (let i = 1; i < 49; i++) o = {o}; return {when: new Date(0), inner: {toJSON: () => o}}; })()",
       50},
      {"(() => { let o = {}; for (let i = 1; i < 4999; i++) o = {o}; return {o}; })()", 5000},
  };
  // The exact depth must convert as stringify does, and one level less must be refused as a whole,
  // so the limit is inclusive. In the fourth case, 48 levels of arrays sit inside list and the
  // outer object, which gives 50.
  for (const auto& c : cases) {
    JSCValue* value = evaluate(c.source);
    EXPECT_TRUE(same(script_value_to_json(value, c.levels), stringified(value))) << c.source;
    EXPECT_TRUE(script_value_to_json(value, c.levels - 1).is_discarded()) << c.source;
    g_object_unref(value);
  }
}

// What a message that cannot be read whole still gives: the members that can
// be read, and each one that cannot with its place and cause.
TEST_F(ScriptValueJson, MessagesThatCannotBeReadWholeNameWhatCannotBeRead) {
  // The 1200 wrappings exceed the 1000 levels given to read_script_message below. Only the inner o
  // is dropped, and content stays as an empty object.
  const std::string deep = "(() => { let o = 'leaf'; for (let i = 0; i < 1200; i++) o = {o}; return o; })()";
  const std::string lone = "the text holds a lone surrogate (U+D800 at index 1), which is not valid Unicode";
  const struct {
    std::string source;
    // What is read, with unreadable members left out. Integers come out unsigned, which same
    // checks.
    json value;  // as read
    // Each entry pairs the member names from the message root to the unreadable member with its
    // cause.
    std::vector<std::pair<std::vector<std::string>, std::string>> unreadable;
  } cases[] = {
      {"({id: 1, cmd: 'save_document', args: {path: '/p', content: 'a\\ud800b'}})",
       json{{"id", 1u}, {"cmd", "save_document"}, {"args", {{"path", "/p"}}}},
       {{{"args", "content"}, lone}}},
      {"({cmd: 'save_document', args: {content: 'x'.repeat(3 << 20) + '\\udc00', path: 5}})",
       json{{"cmd", "save_document"}, {"args", {{"path", 5u}}}},
       {{{"args", "content"},
         "the text holds a lone surrogate (U+DC00 at index 3145728), which is not valid Unicode"}}},
      {"({cmd: 'set_ai_config', args: {config: {provider: 'openai', apiKey: 'k\\ud800'}}})",
       json{{"cmd", "set_ai_config"}, {"args", {{"config", {{"provider", "openai"}}}}}},
       {{{"args", "config", "apiKey"}, "the text holds a lone surrogate (U+D800 at index 1), which is not valid Unicode"}}},
      {"({cmd: 'x', args: {list: ['ok', '\\ud83d'], n: 1}})",
       json{{"cmd", "x"}, {"args", {{"n", 1u}}}},
       {{{"args", "list"}, "a text in it holds a lone surrogate, which is not valid Unicode"}}},
      {"({cmd: 'x', args: {content: " + deep + ", path: 'p'}})",
       json{{"cmd", "x"}, {"args", {{"path", "p"}, {"content", json::object()}}}},
       {{{"args", "content", "o"}, "nested deeper than 1000 levels"}}},
      {"(() => { const args = {path: 'a'}; args.self = args; return {cmd: 'x', args}; })()",
       json{{"cmd", "x"}, {"args", {{"path", "a"}, {"self", {{"path", "a"}}}}}},
       {{{"args", "self", "self"}, "JSON.stringify cannot serialize cyclic structures."}}},
      {"({cmd: 'x', args: {big: 10n, gone: undefined, f() {}}})",
       json{{"cmd", "x"}, {"args", json::object()}},
       {{{"args", "big"}, "JSON.stringify cannot serialize BigInt."}}},
      // A name no argument can have leaves the object it is in unreadable.
      {"({cmd: 'x', args: {['a\\ud800']: 1, path: 'p'}})",
       json{{"cmd", "x"}},
       {{{"args"}, "a member name holds a lone surrogate, which is not valid Unicode"}}},
      {"({cmd: 'x\\udc00y', args: {}})",
       json{{"args", json::object()}},
       {{{"cmd"}, "the text holds a lone surrogate (U+DC00 at index 1), which is not valid Unicode"}}},
      {"({cmd: '__ipc:call_with_texts', args: {call: 'c', chunks: {content: 1}, cmd: 'save_document',"
       " args: {path: 'a\\ud800'}}})",
       json{{"cmd", "__ipc:call_with_texts"},
            {"args", {{"call", "c"}, {"chunks", {{"content", 1u}}}, {"cmd", "save_document"}, {"args", json::object()}}}},
       {{{"args", "args", "path"}, lone}}},
      {"[1, '\\ud800']", json(json::value_t::discarded),
       {{{}, "a text in it holds a lone surrogate, which is not valid Unicode"}}},
  };
  for (const auto& c : cases) {
    JSCValue* message = evaluate(c.source);
    // 1000 is the depth limit, as the cause "nested deeper than 1000 levels" shows.
    const auto read = read_script_message(message, 1000, 3);
    EXPECT_TRUE(same(read.value, c.value)) << c.source.substr(0, 200) << "\n  read: " << shown(read.value);
    std::vector<std::pair<std::vector<std::string>, std::string>> unreadable;
    // Only path and cause are kept, in the order reported, so the expected lists also fix that
    // order.
    for (const auto& part : read.unreadable) unreadable.emplace_back(part.path, part.cause);
    EXPECT_EQ(unreadable, c.unreadable) << c.source.substr(0, 200);
    g_object_unref(message);
  }
}

TEST_F(ScriptValueJson, MessagesThatCanBeReadWholeHaveNothingUnreadable) {
  for (const char* source : kOrdinaryMessages) {
    JSCValue* message = evaluate(source);
    const auto read = read_script_message(message, 1000, 3);
    // A message that reads whole must match the stringify baseline and report no unreadable
    // member.
    EXPECT_TRUE(same(read.value, stringified(message))) << source;
    EXPECT_TRUE(read.unreadable.empty()) << source;
    g_object_unref(message);
  }
}

TEST_F(ScriptValueJson, TextsKeepEveryByte) {
  JSCValue* value = evaluate("({args: {content: 'a\\u0000b' + 'é'.repeat(3) + '\\ud83d\\ude00'}})");
  const json converted = script_value_to_json(value);
  // a, NUL and b are 3 bytes, the three é are 2 bytes each, and the surrogate pair becomes one
  // 4-byte sequence, 13 bytes in all. The explicit length keeps the bytes after the NUL.
  EXPECT_EQ(converted["args"]["content"].get<std::string>(), std::string("a\0b\xC3\xA9\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80", 13));
  g_object_unref(value);
}

}  // namespace
