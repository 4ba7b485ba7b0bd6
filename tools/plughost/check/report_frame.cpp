#include <string>

#include "isolated_run.h"

namespace plughost {

namespace {
constexpr const char* kReportHeader = "plughost-report ";
}

std::string frame_report(const std::string& text) { return kReportHeader + std::to_string(text.size()) + "\n" + text; }

bool parse_report(const std::string& bytes, std::string* text) {
    const std::string header(kReportHeader);
    if (bytes.compare(0, header.size(), header) != 0) {
        return false;
    }
    const size_t newline = bytes.find('\n', header.size());
    if (newline == std::string::npos || newline == header.size() || newline - header.size() > 12) {
        return false;
    }
    size_t length = 0;
    for (size_t i = header.size(); i < newline; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') {
            return false;
        }
        length = length * 10 + static_cast<size_t>(bytes[i] - '0');
    }
    if (bytes.size() - newline - 1 != length) {
        return false;
    }
    *text = bytes.substr(newline + 1);
    return true;
}

}  // namespace plughost
