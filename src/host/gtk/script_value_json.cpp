#include "host/gtk/script_value_json.h"

#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace host::gtk {
namespace {

using nlohmann::json;

// Deeper values (cyclic ones too, which JSON.stringify refuses) take the
// general path.
constexpr int kMaxDepth = 100;
// Longer arrays (a bytes payload) are converted in one piece: reading them
// element by element through the engine's API costs more than that.
constexpr double kMaxWalkedArray = 1000;
// Integers up to 2^53 are exact doubles; JSON.stringify writes larger ones
// with rounded digits, which the parser may read as a different integer.
constexpr double kMaxExactInteger = 9007199254740992.0;
// From here on JSON.stringify writes an exponent, which parses as a float.
constexpr double kExponentFrom = 1e21;

// Runs in the message's own context, so its prototypes are the ones the
// message's objects have.
constexpr const char* kHelperScript = R"JS((() => {
  const prototypeOf = Object.getPrototypeOf;
  const objectPrototype = Object.prototype;
  const arrayPrototype = Array.prototype;
  const ownKeys = Object.keys;
  const isArray = Array.isArray;
  const exactName = /^[^\0\uD800-\uDFFF]*$/u;
  const wellFormed = String.prototype.isWellFormed ? (s) => s.isWellFormed() : (s) => !/[\uD800-\uDFFF]/u.test(s);
  // A chunk of a long text sent ahead of its call is at most this long.
  const MAX_KEPT_UNITS = 1 << 20;
  let kept = new Uint16Array(256);
  return {
    // -1: an ordinary object, n >= 0: an ordinary array of length n,
    // -2: an object JSON.stringify treats in its own way (wrappers, typed
    // arrays, ...), -3: one with toJSON, whose result may depend on its name
    shape(v) {
      if ('toJSON' in v) return -3;
      const p = prototypeOf(v);
      if (isArray(v)) return p === arrayPrototype ? v.length : -2;
      return p === objectPrototype || p === null ? -1 : -2;
    },
    // The own enumerable names, or null where one holds a character that a
    // C string cannot carry exactly (NUL, a lone surrogate).
    keys(o) {
      const names = ownKeys(o);
      for (let i = 0; i < names.length; i++) if (!exactName.test(names[i])) return null;
      return names;
    },
    // The text's UTF-16 units, in a view of a buffer that is kept: null
    // where the text cannot be carried into UTF-8 whole (a lone surrogate,
    // for which JSON.stringify writes an escape the parser refuses), false
    // where it is longer than the buffer may grow. The engine's own
    // conversion to UTF-8 copies the text twice into fresh memory, several
    // times slower than this loop.
    units(s) {
      if (!wellFormed(s)) return null;
      const n = s.length;
      if (n > kept.length) {
        if (n > MAX_KEPT_UNITS) return false;
        kept = new Uint16Array(Math.min(MAX_KEPT_UNITS, Math.max(n, 2 * kept.length)));
      }
      for (let i = 0; i < n; i++) kept[i] = s.charCodeAt(i);
      return kept.subarray(0, n);
    },
    // [names, values] of the members JSON.stringify writes, or null for an
    // object that is not ordinary.
    members(o) {
      if (o === null || typeof o !== 'object' || isArray(o) || 'toJSON' in o) return null;
      const p = prototypeOf(o);
      if (p !== objectPrototype && p !== null) return null;
      const names = [];
      const values = [];
      for (const name of ownKeys(o)) {
        const value = o[name];
        const type = typeof value;
        if (type === 'undefined' || type === 'function' || type === 'symbol') continue;
        names.push(name);
        values.push(value);
      }
      return [names, values];
    },
    // [index, unit] of the text's first lone surrogate, or null.
    loneSurrogate(s) {
      const i = s.search(/[\uD800-\uDFFF]/u);
      return i < 0 ? null : [i, s.charCodeAt(i)];
    },
  };
})())JS";

// Whether no container in `value` lies deeper than `max_nesting` levels (a
// container is one level, each container around it one more). Walks without
// recursion: the value may be nested many thousands of levels.
bool nests_within(const json& value, int max_nesting) {
  if (!value.is_structured()) return true;
  std::vector<std::pair<const json*, int>> pending{{&value, 1}};
  while (!pending.empty()) {
    auto [container, level] = pending.back();
    pending.pop_back();
    if (level > max_nesting) return false;
    for (const auto& element : *container) {
      if (element.is_structured()) pending.emplace_back(&element, level + 1);
    }
  }
  return true;
}

// The reference conversion: the engine writes the text, the parser reads it.
json stringified(JSCValue* value, int max_nesting = INT_MAX) {
  g_autofree char* text = jsc_value_to_json(value, 0);
  if (text == nullptr) return json(json::value_t::discarded);
  json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_discarded() && !nests_within(parsed, max_nesting)) return json(json::value_t::discarded);
  return parsed;
}

// The number as JSON.stringify writes it and the parser reads it back:
// integers as unsigned (from zero, -0 too) or signed, fractions as floats.
bool read_number(double number, json& out) {
  if (!std::isfinite(number)) {
    out = nullptr;
  } else if (std::fabs(number) >= kExponentFrom || number != std::trunc(number)) {
    out = number;
  } else if (std::fabs(number) > kMaxExactInteger) {
    return false;
  } else if (number >= 0) {
    out = static_cast<std::uint64_t>(number);
  } else {
    out = static_cast<std::int64_t>(number);
  }
  return true;
}

// Append the UTF-8 form of well-formed UTF-16 units to `out`; false (with
// `out` unspecified) at a lone surrogate.
bool append_utf8(const std::uint16_t* units, std::size_t count, std::string& out) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t unit = units[i];
    if (unit < 0x80) {
      size += 1;
    } else if (unit < 0x800) {
      size += 2;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (unit > 0xDBFF || i + 1 == count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      size += 4;
      ++i;
    } else {
      size += 3;
    }
  }
  const std::size_t start = out.size();
  out.resize(start + size);
  auto* to = reinterpret_cast<unsigned char*>(out.data() + start);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t code = units[i];
    if (code < 0x80) {
      *to++ = static_cast<unsigned char>(code);
    } else if (code < 0x800) {
      *to++ = static_cast<unsigned char>(0xC0 | (code >> 6));
      *to++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
      *to++ = static_cast<unsigned char>(0xF0 | (code >> 18));
      *to++ = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
      *to++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      *to++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else {
      *to++ = static_cast<unsigned char>(0xE0 | (code >> 12));
      *to++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      *to++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
    }
  }
  return true;
}

// The helper functions of one context. Made once per context and kept, so
// that the engine compiles them once and the buffer of `units` is reused:
// every message of a page arrives in the same context.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// A value the engine handed over, released with its owner.
using OwnedValue = std::unique_ptr<JSCValue, Unref>;

struct Helpers {
  JSCContext* context = nullptr;  // only compared: `object` holds it
  OwnedValue object;
  OwnedValue shape;
  OwnedValue keys;
  OwnedValue units;
  OwnedValue members;
  OwnedValue lone_surrogate;

  bool ready() const {
    for (const OwnedValue* v : {&shape, &keys, &units, &members, &lone_surrogate}) {
      if (*v == nullptr || !jsc_value_is_function(v->get())) return false;
    }
    return true;
  }
};

// Only used on the thread that runs the engine (the main thread).
const Helpers& helpers_for(JSCContext* context) {
  static Helpers helpers;
  if (helpers.context == context && helpers.ready()) return helpers;
  helpers = Helpers{};
  helpers.context = context;
  helpers.object.reset(jsc_context_evaluate(context, kHelperScript, -1));
  JSCValue* object = helpers.object.get();
  if (object != nullptr && jsc_value_is_object(object)) {
    helpers.shape.reset(jsc_value_object_get_property(object, "shape"));
    helpers.keys.reset(jsc_value_object_get_property(object, "keys"));
    helpers.units.reset(jsc_value_object_get_property(object, "units"));
    helpers.members.reset(jsc_value_object_get_property(object, "members"));
    helpers.lone_surrogate.reset(jsc_value_object_get_property(object, "loneSurrogate"));
  }
  return helpers;
}

JSCValue* call(const OwnedValue& function, JSCValue* argument) {
  return jsc_value_function_call(function.get(), JSC_TYPE_VALUE, argument, G_TYPE_NONE);
}

double length_of(JSCValue* array) {
  g_autoptr(JSCValue) length = jsc_value_object_get_property(array, "length");
  return jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
}

class Walker {
 public:
  Walker(const Helpers& helpers, int max_nesting)
      : shape_(helpers.shape), keys_(helpers.keys), units_(helpers.units), max_nesting_(max_nesting) {}

  // False where the value needs the general path: undefined, functions,
  // symbols and big integers are decided by the caller or by that path.
  bool read(JSCValue* value, json& out, int depth) {
    if (jsc_value_is_null(value)) {
      out = nullptr;
      return true;
    }
    if (jsc_value_is_boolean(value)) {
      out = static_cast<bool>(jsc_value_to_boolean(value));
      return true;
    }
    if (jsc_value_is_number(value)) return read_number(jsc_value_to_double(value), out);
    if (jsc_value_is_string(value)) return read_text(value, out);
    if (!jsc_value_is_object(value) || jsc_value_is_function(value) || depth >= kMaxDepth ||
        depth >= max_nesting_) {
      return false;
    }
    const double shape = call_for_number(shape_, value);
    if (shape == -1) return read_object(value, out, depth);
    if (shape >= 0 && shape <= kMaxWalkedArray) return read_array(value, static_cast<unsigned>(shape), out, depth);
    if (shape >= 0 || shape == -2) {
      // Converted on its own exactly as within the message: nothing in it
      // depends on the name it is stored under (that is only so for toJSON).
      out = stringified(value, max_nesting_ - depth);
      return !out.is_discarded();
    }
    return false;
  }

  // The text's UTF-8 bytes, NUL characters included.
  bool read_text(JSCValue* value, json& out) {
    g_autoptr(JSCValue) units = call(units_, value);
    if (units == nullptr) return false;
    bool read = false;
    if (jsc_value_is_typed_array(units)) {
      gsize count = 0;
      const auto* data = static_cast<const std::uint16_t*>(jsc_value_typed_array_get_data(units, &count));
      std::string text;
      read = (count == 0 || data != nullptr) && append_utf8(data, count, text);
      if (read) out = std::move(text);
    } else if (jsc_value_is_boolean(units)) {
      read = read_text_whole(value, out);  // false: well formed, but too long for the kept buffer
    }
    return read;
  }

 private:
  double call_for_number(const OwnedValue& function, JSCValue* argument) {
    g_autoptr(JSCValue) result = call(function, argument);
    if (result == nullptr) return NAN;
    return jsc_value_is_number(result) ? jsc_value_to_double(result) : NAN;
  }

  // The engine's own conversion.
  static bool read_text_whole(JSCValue* value, json& out) {
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
    if (bytes == nullptr) return false;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    out = data != nullptr ? std::string(data, size) : std::string();
    return true;
  }

  bool read_object(JSCValue* object, json& out, int depth) {
    g_autoptr(JSCValue) names = call(keys_, object);
    if (names == nullptr) return false;
    bool ok = jsc_value_is_array(names);
    const double count = ok ? length_of(names) : 0;
    out = json::object();
    for (unsigned i = 0; ok && i < count; ++i) {
      g_autoptr(JSCValue) name = jsc_value_object_get_property_at_index(names, i);
      g_autofree char* key = jsc_value_to_string(name);
      g_autoptr(JSCValue) member = jsc_value_object_get_property(object, key);
      // Members JSON.stringify leaves out.
      if (!jsc_value_is_undefined(member) && !jsc_value_is_function(member)) {
        json read_member;
        ok = read(member, read_member, depth + 1);
        if (ok) out[key] = std::move(read_member);
      }
    }
    return ok;
  }

  bool read_array(JSCValue* array, unsigned count, json& out, int depth) {
    out = json::array();
    out.get_ref<json::array_t&>().reserve(count);
    bool ok = true;
    for (unsigned i = 0; ok && i < count; ++i) {
      g_autoptr(JSCValue) element = jsc_value_object_get_property_at_index(array, i);
      json read_element;  // null: what JSON.stringify writes for holes, undefined and functions
      if (!jsc_value_is_undefined(element) && !jsc_value_is_function(element)) {
        ok = read(element, read_element, depth + 1);
      }
      out.push_back(std::move(read_element));
    }
    return ok;
  }

  const OwnedValue& shape_;
  const OwnedValue& keys_;
  const OwnedValue& units_;
  int max_nesting_;
};

// Reads a message that script_value_to_json refuses part by part, and says
// what could not be read and why.
class MessageReader {
 public:
  MessageReader(const Helpers& helpers, int max_nesting, std::vector<UnreadablePart>& unreadable)
      : helpers_(helpers), max_nesting_(max_nesting), unreadable_(unreadable) {}

  // `budget`: the levels of nesting left to the value where it stands.
  json read(JSCValue* value, int budget, int levels) {
    g_autoptr(JSCValue) entries = levels > 0 && budget > 0 ? call(helpers_.members, value) : nullptr;
    if (entries == nullptr || !jsc_value_is_array(entries)) {
      unreadable_.push_back({path_, cause_of(value, budget)});
      return json(json::value_t::discarded);
    }
    g_autoptr(JSCValue) names = jsc_value_object_get_property_at_index(entries, 0);
    g_autoptr(JSCValue) values = jsc_value_object_get_property_at_index(entries, 1);
    json out = json::object();
    Walker texts(helpers_, max_nesting_);
    const unsigned count = static_cast<unsigned>(length_of(names));
    for (unsigned i = 0; i < count && !out.is_discarded(); ++i) {
      g_autoptr(JSCValue) name = jsc_value_object_get_property_at_index(names, i);
      g_autoptr(JSCValue) member = jsc_value_object_get_property_at_index(values, i);
      json key;
      if (!texts.read_text(name, key)) {
        // A name no argument can have; the object it is in cannot be read.
        unreadable_.push_back({path_, "a member name holds a lone surrogate, which is not valid Unicode"});
        out = json(json::value_t::discarded);
      } else {
        json converted = script_value_to_json(member, budget - 1);
        if (converted.is_discarded()) {
          path_.push_back(key.get<std::string>());
          converted = read(member, budget - 1, levels - 1);
          path_.pop_back();
        }
        if (!converted.is_discarded()) out[key.get_ref<const std::string&>()] = std::move(converted);
      }
    }
    return out;
  }

 private:
  // Why the value cannot be read: the engine's own error, a lone surrogate
  // (the one thing the engine writes that the parser refuses) or its depth.
  std::string cause_of(JSCValue* value, int budget) {
    if (jsc_value_is_string(value)) {
      g_autoptr(JSCValue) found = call(helpers_.lone_surrogate, value);
      std::string cause;
      if (found != nullptr && jsc_value_is_array(found)) {
        g_autoptr(JSCValue) index = jsc_value_object_get_property_at_index(found, 0);
        g_autoptr(JSCValue) unit = jsc_value_object_get_property_at_index(found, 1);
        char code[8];
        std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(jsc_value_to_int32(unit)));
        cause = "the text holds a lone surrogate (U+" + std::string(code) + " at index " +
                std::to_string(static_cast<long long>(jsc_value_to_double(index))) + "), which is not valid Unicode";
      }
      if (!cause.empty()) return cause;
    }
    JSCContext* context = jsc_value_get_context(value);
    jsc_context_clear_exception(context);
    g_autofree char* text = jsc_value_to_json(value, 0);
    if (text == nullptr) {
      JSCException* exception = jsc_context_get_exception(context);
      std::string cause = exception != nullptr && jsc_exception_get_message(exception) != nullptr
                              ? jsc_exception_get_message(exception)
                              : "the value cannot be written as JSON";
      jsc_context_clear_exception(context);
      return cause;
    }
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return "a text in it holds a lone surrogate, which is not valid Unicode";
    if (!nests_within(parsed, budget)) return "nested deeper than " + std::to_string(max_nesting_) + " levels";
    return "the value cannot be read";
  }

  const Helpers& helpers_;
  int max_nesting_;
  std::vector<UnreadablePart>& unreadable_;
  std::vector<std::string> path_;
};

}  // namespace

bool read_script_value(JSCValue* value, json& out) {
  const Helpers& helpers = helpers_for(jsc_value_get_context(value));
  if (!helpers.ready()) return false;
  Walker walker(helpers, INT_MAX);
  return walker.read(value, out, 0);
}

json script_value_to_json(JSCValue* value, int max_nesting) {
  json result;
  const Helpers& helpers = helpers_for(jsc_value_get_context(value));
  if (helpers.ready()) {
    Walker walker(helpers, max_nesting);
    if (walker.read(value, result, 0)) return result;
  }
  return stringified(value, max_nesting);
}

ReadMessage read_script_message(JSCValue* message, int max_nesting, int levels) {
  ReadMessage read{script_value_to_json(message, max_nesting), {}};
  if (!read.value.is_discarded()) return read;
  const Helpers& helpers = helpers_for(jsc_value_get_context(message));
  if (!helpers.ready()) {
    read.unreadable.push_back({{}, "the message cannot be read"});
    return read;
  }
  MessageReader reader(helpers, max_nesting, read.unreadable);
  read.value = reader.read(message, max_nesting, levels);
  return read;
}

}  // namespace host::gtk
