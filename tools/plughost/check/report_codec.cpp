/*
 * Turns a check's result into bytes and back. encode_result writes the fields in one fixed order
 * with the put_ helpers, building each case as a run of fields of its own and nesting it whole in
 * an outer field. decode_result walks the same layout with a FieldReader, which holds each length
 * to the bytes left and each tag to its rank; get_case opens a second reader on a case's value.
 * The writer's order and the reader's ranks state one rule twice, so a new or moved field must
 * change both.
 */
#include "report_codec.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace plughost {

namespace {

using contract::Call;
using contract::CheckResult;
using contract::DifferingCase;

// A result's fields, in the order they must come.  Notes and cases, then
// the calls, repeat; every other field comes at most once, and a field
// whose value is empty (or zero) is left out, so that each result has one
// encoding.
enum Tag : uint8_t {
    kNote = 'n',
    kCase = 'c',
    kExpected = 'e',
    kActual = 'a',
    kUnrecorded = 'u',
    kAllocation = 'm',
    kNotAllTried = 't',
    kUnwatched = 'w',
};
// A case's own, in their order.
enum CaseTag : uint8_t {
    kCall = 'C',
    kSummary = 'S',
    kDetails = 'D',
    kCaseExpected = 'E',
    kCaseActual = 'A',
};

// op, address, data, flags.
constexpr size_t kCallBytes = 13;

// Shifts rather than a copy of memory, so the bytes are the same on any host: 0x1234 goes out as
// 34 12 00 00.
void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFFu);
    }
}

// The length counts the value alone, not the five bytes of tag and length before it: 'm' with
// "abc" is 6d 03 00 00 00 61 62 63.
void put_field(std::string& out, uint8_t tag, std::string_view value) {
    out += static_cast<char>(tag);
    put_u32(out, static_cast<uint32_t>(value.size()));
    out.append(value);
}

void put_text(std::string& out, uint8_t tag, const std::string& value) {
    if (!value.empty()) {
        put_field(out, tag, value);
    }
}

// One field per call, so no count is written and an empty list leaves no trace; a call takes 18
// bytes, 13 of them its value.
void put_calls(std::string& out, uint8_t tag, const std::vector<Call>& calls) {
    for (const Call& c : calls) {
        std::string value(1, static_cast<char>(c.op));
        put_u32(value, c.address);
        put_u32(value, c.data);
        put_u32(value, c.flags);
        put_field(out, tag, value);
    }
}

// The caller must have made sure of four bytes, for nothing here checks; bytes past the fourth are
// ignored, which get_call relies on.
uint32_t get_u32(std::string_view bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
        // Through unsigned char first: where char is signed, a byte such as 0xFF would otherwise
        // be negative.
        v |= uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    }
    return v;
}

// Reads fields from bytes one by one, in the order ranks gives: a tag's
// rank may not fall, and a tag that does not repeat may not come twice.
class FieldReader {
public:
    // Keeps a view, not a copy: the bytes must outlive the reader and the values it hands out.
    FieldReader(std::string_view bytes, std::string what) : bytes_(bytes), what_(std::move(what)) {}

    bool done() const { return at_ == bytes_.size(); }

    // The next field, or false with *why.
    bool next(uint8_t* tag, std::string_view* value, std::string* why) {
        // Checked first, so that the subtraction of 5 further down cannot wrap. With 8 bytes and
        // at_ 0, a length of 3 just fits and 4 is refused.
        if (bytes_.size() - at_ < 5) {
            *why = what_ + " ends inside a field's tag and length, at byte " + std::to_string(at_);
            return false;
        }
        *tag = static_cast<uint8_t>(bytes_[at_]);
        const uint32_t length = get_u32(bytes_.substr(at_ + 1, 4));
        if (length > bytes_.size() - at_ - 5) {
            *why = what_ + " has a field at byte " + std::to_string(at_) + " of " + std::to_string(length) +
                   " bytes, past its end";
            return false;
        }
        *value = bytes_.substr(at_ + 5, length);
        at_ += 5 + size_t{length};
        return true;
    }

    // Holds the field just read to the order: rank is its tag's, repeats
    // whether it may come more than once.
    bool in_order(int rank, bool repeats, std::string* why) {
        // rank_ starts at -1, so a first field of rank 0 passes. After rank 3, rank 2 is refused,
        // and a second 3 passes only if it repeats. next() has already moved at_ past the field,
        // hence "before byte".
        if (rank < rank_ || (rank == rank_ && !repeats)) {
            *why = what_ + " has a field out of order or twice, before byte " + std::to_string(at_);
            return false;
        }
        rank_ = rank;
        return true;
    }

private:
    std::string_view bytes_;
    std::string what_;
    size_t at_ = 0;
    int rank_ = -1;
};

bool get_call(std::string_view value, Call* call, std::string* why) {
    // The exact size keeps the reads at offsets 1, 5 and 9 within the value, the last ending at
    // byte 12.
    if (value.size() != kCallBytes) {
        *why = "a call of " + std::to_string(value.size()) + " bytes, not " + std::to_string(kCallBytes);
        return false;
    }
    const auto op = static_cast<unsigned char>(value[0]);
    if (op > static_cast<unsigned char>(Call::Op::Final)) {
        *why = "a call with an unknown kind " + std::to_string(op);
        return false;
    }
    *call = {static_cast<Call::Op>(op), get_u32(value.substr(1)), get_u32(value.substr(5)), get_u32(value.substr(9))};
    return true;
}

bool get_text(std::string_view value, std::string* text, std::string* why) {
    if (value.empty()) {
        *why = "an empty text field, which is left out when empty";
        return false;
    }
    text->assign(value);
    return true;
}

// A case with no fields is accepted, since the encoder writes just that when its texts and call
// lists are empty. On failure c may be half filled; decode_result then drops it.
bool get_case(std::string_view bytes, DifferingCase* c, std::string* why) {
    FieldReader in(bytes, "a case");
    while (!in.done()) {
        uint8_t tag = 0;
        std::string_view value;
        if (!in.next(&tag, &value, why)) {
            return false;
        }
        Call call;
        bool ok = false;
        switch (tag) {
            case kCall:
                ok = in.in_order(0, false, why) && get_text(value, &c->call, why);
                break;
            case kSummary:
                ok = in.in_order(1, false, why) && get_text(value, &c->summary, why);
                break;
            case kDetails:
                ok = in.in_order(2, false, why) && get_text(value, &c->details, why);
                break;
            case kCaseExpected:
            case kCaseActual:
                // Ranks 3 and 4 both repeat, but once an actual call has come, an expected one is
                // refused.
                ok = in.in_order(tag == kCaseExpected ? 3 : 4, true, why) && get_call(value, &call, why);
                if (ok) {
                    (tag == kCaseExpected ? c->expected : c->actual).push_back(call);
                }
                break;
            default:
                *why = "a case has a field of unknown tag " + std::to_string(tag);
                return false;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string encode_result(const CheckResult& result) {
    std::string out;
    for (const CheckResult::Finding& f : result.findings) {
        if (f.kind == CheckResult::Finding::Kind::Note) {
            // put_field, not put_text: an empty note is kept, as five bytes with a zero length.
            put_field(out, kNote, f.note);
            continue;
        }
        const DifferingCase& c = f.differing;
        // Gathered apart first, since the length of the whole case goes before its fields.
        std::string fields;
        put_text(fields, kCall, c.call);
        put_text(fields, kSummary, c.summary);
        put_text(fields, kDetails, c.details);
        put_calls(fields, kCaseExpected, c.expected);
        put_calls(fields, kCaseActual, c.actual);
        put_field(out, kCase, fields);
    }
    put_calls(out, kExpected, result.expected);
    put_calls(out, kActual, result.actual);
    if (result.unrecorded_cases > 0) {
        std::string count;
        put_u32(count, result.unrecorded_cases);
        put_field(out, kUnrecorded, count);
    }
    put_text(out, kAllocation, result.allocation);
    put_text(out, kNotAllTried, result.not_all_tried);
    put_text(out, kUnwatched, result.unwatched);
    return out;
}

bool decode_result(std::string_view bytes, CheckResult* result, std::string* why) {
    // Filled apart from *result, which is thus untouched unless the whole report decodes.
    CheckResult found;
    FieldReader in(bytes, "the report");
    size_t cases = 0;
    while (!in.done()) {
        uint8_t tag = 0;
        std::string_view value;
        if (!in.next(&tag, &value, why)) {
            return false;
        }
        CheckResult::Finding finding;
        Call call;
        bool ok = false;
        switch (tag) {
            case kNote:
                // A note may be empty: a blank line between findings.
                ok = in.in_order(0, true, why);
                finding.note.assign(value);
                if (ok) {
                    found.findings.push_back(std::move(finding));
                }
                break;
            case kCase:
                finding.kind = CheckResult::Finding::Kind::Case;
                ok = in.in_order(0, true, why) && get_case(value, &finding.differing, why);
                // Only a well-formed case is counted; one more than kMostCases refuses the whole
                // report.
                if (ok && ++cases > CheckResult::kMostCases) {
                    *why = "the report holds more than " + std::to_string(CheckResult::kMostCases) + " cases";
                    ok = false;
                }
                if (ok) {
                    found.findings.push_back(std::move(finding));
                }
                break;
            case kExpected:
            case kActual:
                ok = in.in_order(tag == kExpected ? 1 : 2, true, why) && get_call(value, &call, why);
                if (ok) {
                    (tag == kExpected ? found.expected : found.actual).push_back(call);
                }
                break;
            case kUnrecorded:
                ok = in.in_order(3, false, why);
                // Zero is refused because the encoder leaves it out; the size is tested first, so
                // get_u32 is not given a short value.
                if (ok && (value.size() != 4 || get_u32(value) == 0)) {
                    *why = "the count of unrecorded cases is not four bytes of a count above 0";
                    ok = false;
                }
                found.unrecorded_cases = ok ? get_u32(value) : 0;
                break;
            case kAllocation:
                ok = in.in_order(4, false, why) && get_text(value, &found.allocation, why);
                break;
            case kNotAllTried:
                ok = in.in_order(5, false, why) && get_text(value, &found.not_all_tried, why);
                break;
            case kUnwatched:
                ok = in.in_order(6, false, why) && get_text(value, &found.unwatched, why);
                break;
            default:
                *why = "the report has a field of unknown tag " + std::to_string(tag);
                return false;
        }
        if (!ok) {
            return false;
        }
    }
    *result = std::move(found);
    return true;
}

}  // namespace plughost
