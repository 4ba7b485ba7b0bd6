// Text as a JSON string literal, and JSON written as it is made, for the
// commands that print JSON.
#pragma once

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace plughost {

// The text quoted, with quotes, backslashes and control characters escaped.
std::string json_string(const std::string& text);

// The same without the quotes, for a string written a piece at a time.
std::string json_escaped(std::string_view text);

// A JSON value written to a stream as it is made, in the layout the tools
// print: an object's members, or an array's elements, apart by ", " on one
// line, or by the separator the object is opened with.  Numbers are
// written as the stream writes them.  The caller keeps the nesting right.
class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    JsonWriter& open_object(const char* separator = ", ");
    JsonWriter& close_object();
    JsonWriter& open_array();
    JsonWriter& close_array();
    // A member's name; the next value written is its value.
    JsonWriter& key(std::string_view name);

    JsonWriter& string(const std::string& text);
    template <std::integral T>
    JsonWriter& number(T value) {
        before_value();
        out_ << +value;  // a byte as a number, not a character
        return *this;
    }
    JsonWriter& number(double value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();

    // A string whose text the caller writes, escaped (json_escaped),
    // between these two: output that is shown as it comes.
    JsonWriter& open_string();
    JsonWriter& close_string();

private:
    void before_value();

    std::ostream& out_;
    struct Level {
        const char* separator;
        bool empty;
    };
    std::vector<Level> levels_;
    bool after_key_ = false;
};

}  // namespace plughost
