// A strict reader of JSON text for the tests: the whole text must be one JSON value
// (RFC 8259 grammar: no NaN, no infinities, no trailing commas, escaped control
// characters), and objects keep their keys in the order written.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;                                      // a string's characters (UTF-8)
    std::vector<JsonValue> items;                          // an array's values
    std::vector<std::pair<std::string, JsonValue>> members;  // an object's members, in order

    // Defined where JsonValue is complete: a vector of pairs holding the type being defined may not be built or
    // destroyed inside its own definition (clang's standard library checks insist).
    JsonValue();
    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&&) noexcept;
    ~JsonValue();

    // The member of an object with this key; a null value when there is none.
    const JsonValue& operator[](const std::string& key) const;
    // The array's item; a null value past the end.
    const JsonValue& operator[](std::size_t index) const;
    // The object's keys in order.
    std::vector<std::string> Keys() const;
    bool IsNull() const { return kind == Kind::Null; }
};

// Reads `text`; false with the offset and a reason in `error` when it is not one JSON value
// (surrounding white space allowed).
bool ParseJson(const std::string& text, JsonValue* out, std::string* error);
