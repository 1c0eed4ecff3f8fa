#include "host/gtk/script_value_json.h"

#include <cmath>
#include <cstdint>
#include <string>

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
    // Whether the engine can carry the text into UTF-8 whole: it stops at a
    // lone surrogate (JSON.stringify writes an escape the parser refuses).
    wellFormed: String.prototype.isWellFormed ? (s) => s.isWellFormed() : (s) => !/[\uD800-\uDFFF]/u.test(s),
  };
})())JS";

// The reference conversion: the engine writes the text, the parser reads it.
json stringified(JSCValue* value) {
  char* text = jsc_value_to_json(value, 0);
  if (text == nullptr) return json(json::value_t::discarded);
  json parsed = json::parse(text, nullptr, false);
  g_free(text);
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

class Walker {
 public:
  explicit Walker(JSCContext* context) : helpers_(jsc_context_evaluate(context, kHelperScript, -1)) {
    if (helpers_ != nullptr && jsc_value_is_object(helpers_)) {
      shape_ = jsc_value_object_get_property(helpers_, "shape");
      keys_ = jsc_value_object_get_property(helpers_, "keys");
      well_formed_ = jsc_value_object_get_property(helpers_, "wellFormed");
    }
  }

  ~Walker() {
    for (JSCValue* v : {well_formed_, keys_, shape_, helpers_}) {
      if (v != nullptr) g_object_unref(v);
    }
  }

  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  bool ready() const {
    return shape_ != nullptr && keys_ != nullptr && well_formed_ != nullptr && jsc_value_is_function(shape_) &&
           jsc_value_is_function(keys_) && jsc_value_is_function(well_formed_);
  }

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
    if (!jsc_value_is_object(value) || jsc_value_is_function(value) || depth >= kMaxDepth) return false;
    const double shape = call_for_number(shape_, value);
    if (shape == -1) return read_object(value, out, depth);
    if (shape >= 0 && shape <= kMaxWalkedArray) return read_array(value, static_cast<unsigned>(shape), out, depth);
    if (shape >= 0 || shape == -2) {
      // Converted on its own exactly as within the message: nothing in it
      // depends on the name it is stored under (that is only so for toJSON).
      out = stringified(value);
      return !out.is_discarded();
    }
    return false;
  }

 private:
  JSCValue* call(JSCValue* function, JSCValue* argument) {
    return jsc_value_function_call(function, JSC_TYPE_VALUE, argument, G_TYPE_NONE);
  }

  double call_for_number(JSCValue* function, JSCValue* argument) {
    JSCValue* result = call(function, argument);
    if (result == nullptr) return NAN;
    const double number = jsc_value_is_number(result) ? jsc_value_to_double(result) : NAN;
    g_object_unref(result);
    return number;
  }

  // The text's UTF-8 bytes, NUL characters included.
  bool read_text(JSCValue* value, json& out) {
    JSCValue* well_formed = call(well_formed_, value);
    const bool whole = well_formed != nullptr && jsc_value_is_boolean(well_formed) && jsc_value_to_boolean(well_formed);
    if (well_formed != nullptr) g_object_unref(well_formed);
    if (!whole) return false;
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (bytes == nullptr) return false;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    out = data != nullptr ? std::string(data, size) : std::string();
    g_bytes_unref(bytes);
    return true;
  }

  bool read_object(JSCValue* object, json& out, int depth) {
    JSCValue* names = call(keys_, object);
    if (names == nullptr) return false;
    bool ok = jsc_value_is_array(names);
    const double count = ok ? length_of(names) : 0;
    out = json::object();
    for (unsigned i = 0; ok && i < count; ++i) {
      JSCValue* name = jsc_value_object_get_property_at_index(names, i);
      char* key = jsc_value_to_string(name);
      JSCValue* member = jsc_value_object_get_property(object, key);
      // Members JSON.stringify leaves out.
      if (!jsc_value_is_undefined(member) && !jsc_value_is_function(member)) {
        json read_member;
        ok = read(member, read_member, depth + 1);
        if (ok) out[key] = std::move(read_member);
      }
      g_object_unref(member);
      g_free(key);
      g_object_unref(name);
    }
    g_object_unref(names);
    return ok;
  }

  bool read_array(JSCValue* array, unsigned count, json& out, int depth) {
    out = json::array();
    out.get_ref<json::array_t&>().reserve(count);
    bool ok = true;
    for (unsigned i = 0; ok && i < count; ++i) {
      JSCValue* element = jsc_value_object_get_property_at_index(array, i);
      json read_element;  // null: what JSON.stringify writes for holes, undefined and functions
      if (!jsc_value_is_undefined(element) && !jsc_value_is_function(element)) {
        ok = read(element, read_element, depth + 1);
      }
      out.push_back(std::move(read_element));
      g_object_unref(element);
    }
    return ok;
  }

  static double length_of(JSCValue* array) {
    JSCValue* length = jsc_value_object_get_property(array, "length");
    const double count = jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
    g_object_unref(length);
    return count;
  }

  JSCValue* helpers_;
  JSCValue* shape_ = nullptr;
  JSCValue* keys_ = nullptr;
  JSCValue* well_formed_ = nullptr;
};

}  // namespace

bool read_script_value(JSCValue* value, json& out) {
  Walker walker(jsc_value_get_context(value));
  return walker.ready() && walker.read(value, out, 0);
}

json script_value_to_json(JSCValue* value) {
  json result;
  if (read_script_value(value, result)) return result;
  return stringified(value);
}

}  // namespace host::gtk
