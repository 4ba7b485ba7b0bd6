#include <windows.h>

#include <sddl.h>

#include <string>

#include "child_token.h"
#include "hostkit/plugin_library.h"

namespace plughost {

ChildToken make_child_token() {
    ChildToken made;
    made.parts.push_back({"job object", {}});
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(),
                          TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT, &own)) {
        const std::string why = "OpenProcessToken: " + hostkit::windows_error_text(GetLastError());
        made.parts.push_back({"restricted token", why});
        made.parts.push_back({"low integrity", why});
        return made;
    }
    HANDLE restricted = nullptr;
    const bool is_restricted =
        CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr, &restricted) != 0;
    made.parts.push_back(
        {"restricted token",
         is_restricted ? "" : "CreateRestrictedToken: " + hostkit::windows_error_text(GetLastError())});
    if (!is_restricted) {
        // The integrity level alone still keeps the child from plughost.
        if (!DuplicateTokenEx(own, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &restricted)) {
            restricted = nullptr;
        }
    }
    CloseHandle(own);
    std::string low_why = "no token to lower";
    if (restricted) {
        PSID low = nullptr;
        low_why.clear();
        if (!ConvertStringSidToSidA("S-1-16-4096", &low)) {  // the low mandatory level
            low_why = "ConvertStringSidToSid: " + hostkit::windows_error_text(GetLastError());
        } else {
            TOKEN_MANDATORY_LABEL label{};
            label.Label.Attributes = SE_GROUP_INTEGRITY;
            label.Label.Sid = low;
            if (!SetTokenInformation(restricted, TokenIntegrityLevel, &label,
                                     static_cast<DWORD>(sizeof label + GetLengthSid(low)))) {
                low_why = "SetTokenInformation: " + hostkit::windows_error_text(GetLastError());
            }
            LocalFree(low);
        }
    }
    made.parts.push_back({"low integrity", low_why});
    made.token = restricted;
    return made;
}

}  // namespace plughost
