// The codec of a check's result, as plughost check's parent reads it from a
// child whose library may have written anything: a result comes back field
// for field, and bytes that are not one result's encoding (cut short, a
// length past the end, an unknown tag, fields out of order) are refused
// with why, never read past.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/checks.h"
#include "tools/plughost/check/report_codec.h"

namespace plughost {
namespace {

using contract::Call;
using contract::CheckResult;

// A result with every field, notes between cases included.
CheckResult every_field() {
    CheckResult r("rebinding from inside a callback does not take effect from the next access\n");
    r.add_case({"table miss (address 0x00c04000, data 0x00000000, flags 0x00000001)",
                {},
                "result 0x00000000, expected 0x5a5a5a5a\n  > read 0x0000100e\n",
                {{Call::Op::Read, 0x100E, 0, 1}, {Call::Op::Fault, 0x00C04000, 0, 0}},
                {{Call::Op::Final, 0xFFFFFFFF, 0xA5, 0x7}}});
    r.add_case("write of lane 1", "0x00000001, expected 0x00000000");
    r.add_note("after 100 calls the memory differs from the model's");
    r.expected = {{Call::Op::Write, 1, 2, 3}};
    r.actual = {{Call::Op::Read, 4, 5, 6}};
    r.unrecorded_cases = 7;
    r.allocation = "called malloc 2 times during its calls";
    r.not_all_tried = "frame 1 x 4294967295: too large here\n";
    r.unwatched = "no seccomp here";
    return r;
}

TEST(ReportCodec, CarriesEveryFieldOfAResult) {
    for (const CheckResult& r : {CheckResult(), every_field()}) {
        CheckResult back;
        std::string why;
        ASSERT_TRUE(decode_result(encode_result(r), &back, &why)) << why;
        EXPECT_EQ(back, r);
        EXPECT_EQ(contract::report_text(back), contract::report_text(r));
    }
}

// Every cut of a whole encoding either refuses, or (cut at a field's end)
// is the encoding of a smaller result; none reads past what it was given.
TEST(ReportCodec, EveryCutIsRefusedOrAWholeSmallerResult) {
    const std::string whole = encode_result(every_field());
    size_t refused = 0;
    for (size_t n = 0; n < whole.size(); ++n) {
        const std::string cut = whole.substr(0, n);
        CheckResult back;
        std::string why;
        if (decode_result(cut, &back, &why)) {
            EXPECT_EQ(encode_result(back), cut) << n;
        } else {
            ++refused;
            EXPECT_FALSE(why.empty()) << n;
        }
    }
    // Only the few cuts at the end of a top-level field decode.
    EXPECT_GT(refused, whole.size() - 16);
}

std::string field(char tag, const std::string& value) {
    const auto n = static_cast<uint32_t>(value.size());
    std::string out(1, tag);
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((n >> (8 * i)) & 0xFFu);
    }
    return out + value;
}

std::string call_bytes(uint8_t op) { return std::string(1, static_cast<char>(op)) + std::string(12, '\0'); }

TEST(ReportCodec, RefusesBytesThatAreNoResultsEncoding) {
    const struct {
        const char* what;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"a length past the end", std::string("n\xFF\xFF\xFF\xFF", 5) + "x", "past its end"},
        {"a length one past the end", field('n', "abc").substr(0, 7), "past its end"},
        {"a tag and half a length", std::string("n\x01\x00", 3), "ends inside a field"},
        {"an unknown tag", field('z', "abc"), "unknown tag"},
        {"an unknown tag inside a case", field('c', field('Z', "x")), "unknown tag"},
        {"a case's field past the case's end", field('c', field('C', "call").substr(0, 7)), "past its end"},
        {"a call of the wrong size", field('e', std::string(12, '\0')), "a call of 12 bytes"},
        {"a call of an unknown kind", field('a', call_bytes(4)), "unknown kind"},
        {"the allocation twice", field('m', "x") + field('m', "y"), "out of order or twice"},
        {"a note after the allocation", field('m', "x") + field('n', "y"), "out of order or twice"},
        {"a case's details before its call", field('c', field('D', "d\n") + field('C', "c")), "out of order"},
        {"an empty text field", field('w', ""), "empty text field"},
        {"a count of no unrecorded cases", field('u', std::string(4, '\0')), "unrecorded cases"},
        {"a count of three bytes", field('u', std::string(3, '\1')), "unrecorded cases"},
    };
    for (const auto& c : cases) {
        CheckResult back("left alone");
        std::string why;
        EXPECT_FALSE(decode_result(c.bytes, &back, &why)) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(back, CheckResult("left alone")) << c.what;
    }
}

// A child never sends more cases than a check records: more is a forgery,
// however well formed.
TEST(ReportCodec, RefusesMoreCasesThanACheckRecords) {
    std::string bytes;
    for (size_t i = 0; i <= CheckResult::kMostCases; ++i) {
        bytes += field('c', field('C', "case " + std::to_string(i)));
    }
    CheckResult back;
    std::string why;
    EXPECT_FALSE(decode_result(bytes, &back, &why));
    EXPECT_NE(why.find("more than 64 cases"), std::string::npos) << why;
}

}  // namespace
}  // namespace plughost
