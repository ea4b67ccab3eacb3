/*
 * Turns JSON text into a JsonValue tree by recursive descent, and lets callers look values up in
 * that tree. ParseJson clears the result and hands the text to a Reader, whose methods share one
 * cursor, at, and move it forward as they accept characters. Value picks the method for the next
 * value from its first character, and Array and Object call Value again for what they hold. The
 * first failure records its reason and every caller passes false up, so the cursor still marks
 * where reading stopped when the message is built. Lookups that find nothing give a shared null
 * value.
 */
#include "tests/tools/inspect/json_reader.h"

#include <cstdlib>

namespace {

// Holds a reference to the text, not a copy, so the text must outlive the Reader. One Reader reads
// one document, since neither the cursor nor the reason is reset.
class Reader {
public:
    explicit Reader(const std::string& text) : s(text) {}

    bool Document(JsonValue* out, std::string* error)
    {
        Space();
        bool ok = Value(out, 0);
        if (ok) {
            Space();
            // Without this check "1 2" would pass as 1; here the cursor stops at offset 2, short
            // of the end, and the text is refused.
            if (at != s.size()) ok = Fail("text after the value");
        }
        if (!ok && error) *error = "at offset " + std::to_string(at) + ": " + reason;
        return ok;
    }

private:
    // Returns false so that a caller can record the reason and give up in one statement. A reason
    // already set is kept.
    bool Fail(const char* why)
    {
        if (reason.empty()) reason = why;
        return false;
    }
    void Space()
    {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) ++at;
    }
    bool Literal(const char* word)
    {
        const std::string w(word);
        // compare clamps the length to what is left, so a text ending in "tru" is unequal to
        // "true" and is refused without reading past the end.
        if (s.compare(at, w.size(), w) != 0) return Fail("unknown literal");
        at += w.size();
        return true;
    }
    bool Value(JsonValue* v, int depth)
    {
        // The outermost value has depth 0, so 65 levels are accepted and the 66th is refused. The
        // limit bounds the recursion, and with it the stack that a long run of [ can use.
        if (depth > 64) return Fail("nested too deep");
        if (at >= s.size()) return Fail("end of text where a value belongs");
        const char c = s[at];
        if (c == '{') return Object(v, depth);
        if (c == '[') return Array(v, depth);
        if (c == '"') {
            v->kind = JsonValue::Kind::String;
            return String(&v->text);
        }
        if (c == 't' || c == 'f') {
            v->kind = JsonValue::Kind::Bool;
            v->boolean = c == 't';
            return Literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            v->kind = JsonValue::Kind::Null;
            return Literal("null");
        }
        // Whatever no other branch claimed is tried as a number, so a stray character such as ] or
        // + ends as "not a value".
        return Number(v);
    }
    bool Digits()
    {
        const std::size_t start = at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
        // False when not one digit was there, which lets Number insist on digits in each place
        // that needs them.
        return at > start;
    }
    bool Number(JsonValue* v)
    {
        const std::size_t start = at;
        if (at < s.size() && s[at] == '-') ++at;
        // A leading zero stands alone: for "01" the number ends after the 0, and the 1 left over
        // is refused by whoever reads next.
        if (at < s.size() && s[at] == '0') {
            ++at;
        } else if (!Digits()) {
            return Fail("not a value");
        }
        if (at < s.size() && s[at] == '.') {
            ++at;
            if (!Digits()) return Fail("no digits after the decimal point");
        }
        if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
            ++at;
            if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
            if (!Digits()) return Fail("no digits in the exponent");
        }
        v->kind = JsonValue::Kind::Number;
        // The grammar is checked first because strtod alone would also take forms JSON forbids,
        // such as "inf" or "0x10". It gets exactly the accepted characters, sign included.
        v->number = std::strtod(s.substr(start, at - start).c_str(), nullptr);
        return true;
    }
    // Four hex digits reach at most 0xFFFF, so three bytes are enough. For example 0xE9 takes the
    // middle branch and becomes 0xC3 0xA9.
    static void Utf8(unsigned code, std::string* out)
    {
        if (code < 0x80) {
            *out += char(code);
        } else if (code < 0x800) {
            *out += char(0xC0 | (code >> 6));
            *out += char(0x80 | (code & 0x3F));
        } else {
            *out += char(0xE0 | (code >> 12));
            *out += char(0x80 | ((code >> 6) & 0x3F));
            *out += char(0x80 | (code & 0x3F));
        }
    }
    bool String(std::string* out)
    {
        ++at;  // the opening quote
        while (true) {
            if (at >= s.size()) return Fail("unterminated string");
            // Unsigned, because where char is signed the bytes of a UTF-8 character would be
            // negative and fail the control character test below.
            const unsigned char c = static_cast<unsigned char>(s[at++]);
            if (c == '"') return true;
            if (c < 0x20) return Fail("unescaped control character in a string");
            if (c != '\\') {
                *out += char(c);
                continue;
            }
            if (at >= s.size()) return Fail("unterminated escape");
            const char e = s[at++];
            switch (e) {
            case '"': *out += '"'; break;
            case '\\': *out += '\\'; break;
            case '/': *out += '/'; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case 'u': {
                // Checked once for all four digits, so the loop can read them without testing for
                // the end each time.
                if (at + 4 > s.size()) return Fail("short \\u escape");
                unsigned code = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = s[at++];
                    code <<= 4;
                    if (h >= '0' && h <= '9') code |= unsigned(h - '0');
                    else if (h >= 'a' && h <= 'f') code |= unsigned(h - 'a' + 10);
                    else if (h >= 'A' && h <= 'F') code |= unsigned(h - 'A' + 10);
                    else return Fail("bad hex digit in a \\u escape");
                }
                Utf8(code, out);  // the tests' names need no surrogate pairs
                break;
            }
            default: return Fail("unknown escape");
            }
        }
    }
    bool Array(JsonValue* v, int depth)
    {
        v->kind = JsonValue::Kind::Array;
        ++at;
        Space();
        if (at < s.size() && s[at] == ']') {
            ++at;
            return true;
        }
        while (true) {
            // The item is built in place and filled through a pointer. That pointer stays good
            // during the call, because the recursion adds to the item's own vectors and not to
            // this one.
            v->items.emplace_back();
            if (!Value(&v->items.back(), depth + 1)) return false;
            Space();
            if (at < s.size() && s[at] == ',') {
                ++at;
                // After a comma the loop goes back to Value without looking for ], so "[1,]" is
                // refused as "not a value".
                Space();
            } else if (at < s.size() && s[at] == ']') {
                ++at;
                return true;
            } else {
                return Fail("expected , or ] in an array");
            }
        }
    }
    bool Object(JsonValue* v, int depth)
    {
        v->kind = JsonValue::Kind::Object;
        ++at;
        Space();
        if (at < s.size() && s[at] == '}') {
            ++at;
            return true;
        }
        while (true) {
            if (at >= s.size() || s[at] != '"') return Fail("expected a key");
            std::string key;
            if (!String(&key)) return false;
            Space();
            if (at >= s.size() || s[at] != ':') return Fail("expected : after a key");
            ++at;
            Space();
            // Repeated keys are all kept, in order. Keys lists each of them, while the lookup by
            // key finds the first.
            v->members.emplace_back(key, JsonValue());
            if (!Value(&v->members.back().second, depth + 1)) return false;
            Space();
            if (at < s.size() && s[at] == ',') {
                ++at;
                Space();
            } else if (at < s.size() && s[at] == '}') {
                ++at;
                return true;
            } else {
                return Fail("expected , or } in an object");
            }
        }
    }

    const std::string& s;
    std::size_t at = 0;
    std::string reason;
};

const JsonValue kNull;

}  // namespace

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
// Being noexcept lets a growing vector move its values instead of copying whole subtrees.
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

const JsonValue& JsonValue::operator[](const std::string& key) const
{
    for (const auto& m : members)
        if (m.first == key) return m.second;
    // Returning a null value rather than failing lets callers chain lookups, as in
    // mesh["material"]["maps"], without testing each step.
    return kNull;
}

const JsonValue& JsonValue::operator[](std::size_t index) const
{
    return index < items.size() ? items[index] : kNull;
}

std::vector<std::string> JsonValue::Keys() const
{
    std::vector<std::string> keys;
    for (const auto& m : members) keys.push_back(m.first);
    return keys;
}

bool ParseJson(const std::string& text, JsonValue* out, std::string* error)
{
    *out = JsonValue();
    // The result was emptied first because Array and Object append to what is there. After a
    // failure it holds whatever had been read up to that point.
    return Reader(text).Document(out, error);
}
