// Fuzzing the codec of a check's result, which plughost check reads from a
// child whose address space the library under test shares: any bytes must
// decode or be refused with a reason, never crash or read past the end;
// what decodes must be the one encoding of its result (encoding it gives
// the very same bytes), and its text must render.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "contract/checks.h"
#include "tools/plughost/check/report_codec.h"

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "\n== report codec: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    contract::CheckResult result;
    std::string why;
    if (!plughost::decode_result(bytes, &result, &why)) {
        if (why.empty()) {
            finding("refused without a reason");
        }
        if (!(result == contract::CheckResult())) {
            finding("a refusal changed the result it was given: " + why);
        }
        return 0;
    }
    if (!why.empty()) {
        finding("decoded, with a reason for refusing: " + why);
    }
    if (plughost::encode_result(result) != bytes) {
        finding("decoded bytes that are not the result's encoding");
    }
    contract::CheckResult again;
    if (!plughost::decode_result(plughost::encode_result(result), &again, &why) || !(again == result)) {
        finding("a result did not survive encoding and decoding: " + why);
    }
    // The text a person reads, and its lines, agree.
    const std::string text = contract::report_text(result);
    size_t length = 0;
    for (const contract::ReportLine& line : contract::report_lines(result)) {
        length += line.text.size() + 1;
    }
    if (length < text.size() || length > text.size() + 1) {
        finding("the report's lines are not its text");
    }
    return 0;
}
