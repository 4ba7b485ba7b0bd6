/*
 * Writes JSON to a stream piece by piece, with strings escaped on the way. The writer keeps a
 * stack of open objects and arrays, and before_value uses its top to decide whether a separator is
 * due. A key takes the separator and marks the next value as its own, so that value adds none.
 * Calls must come properly nested, as closing pops a level unchecked.
 */
#include "json_text.h"

#include <cstdio>

namespace plughost {

std::string json_string(const std::string& text) { return "\"" + json_escaped(text) + "\""; }

std::string json_escaped(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        // Unsigned, or where char is signed a UTF-8 byte such as 0xC3 would be negative and pass
        // for a control character below 0x20; bytes from 0x80 up go out unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
    } else if (!levels_.empty()) {
        if (!levels_.back().empty) {
            out_ << levels_.back().separator;
        }
        levels_.back().empty = false;
    }
}

JsonWriter& JsonWriter::open_object(const char* separator) {
    // Comes before the push, so that the comma and the empty flag are the enclosing level's.
    before_value();
    out_ << '{';
    levels_.push_back({separator, true});
    return *this;
}

JsonWriter& JsonWriter::close_object() {
    levels_.pop_back();
    out_ << '}';
    return *this;
}

JsonWriter& JsonWriter::open_array() {
    before_value();
    out_ << '[';
    levels_.push_back({", ", true});
    return *this;
}

JsonWriter& JsonWriter::close_array() {
    levels_.pop_back();
    out_ << ']';
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    before_value();
    out_ << json_string(std::string(name)) << ": ";
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(const std::string& text) {
    before_value();
    out_ << json_string(text);
    return *this;
}

JsonWriter& JsonWriter::number(double value) {
    before_value();
    out_ << value;
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    before_value();
    out_ << (value ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::null() {
    before_value();
    out_ << "null";
    return *this;
}

// Counts as one value; what is written before close_string is not escaped by either call, so it
// has to go through json_escaped first.
JsonWriter& JsonWriter::open_string() {
    before_value();
    out_ << '"';
    return *this;
}

JsonWriter& JsonWriter::close_string() {
    out_ << '"';
    return *this;
}

}  // namespace plughost
