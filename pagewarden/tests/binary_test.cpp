// The built plug-in as a host's loader sees it: exactly two exports, no
// run-time dependency beyond the C library, and nothing in its objects that
// would need the C++ runtime: no allocation, exceptions, RTTI or static
// constructors.
#include <gtest/gtest.h>

#include <sstream>

#include "binary_tools.h"

namespace {

std::vector<std::string> object_files() {
    std::vector<std::string> files;
    std::istringstream in(PAGEWARDEN_OBJECTS);
    for (std::string file; std::getline(in, file, ';');) {
        files.push_back(file);
    }
    return files;
}

TEST(PagewardenBinary, ExportsExactlyTheTwoEntryPoints) {
    std::string error;
    const auto names = hostkit::defined_dynamic_symbols(PAGEWARDEN_PATH, &error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(names, (std::set<std::string>{"eZ80cpummuki", "eZ80cpummuki_init"}));
}

#if !defined(EZ80_SANITIZE)
// The sanitizer runtimes are linked in on purpose in that build.
TEST(PagewardenBinary, NeedsNothingButTheCLibrary) {
    std::string error;
    for (const std::string& lib : hostkit::needed_libraries(PAGEWARDEN_PATH, &error)) {
        EXPECT_EQ(lib.rfind("libc.so", 0), 0u) << "needs " << lib;
    }
    ASSERT_TRUE(error.empty()) << error;
}

TEST(PagewardenBinary, ImportsNoAllocatorAndNoCxxRuntime) {
    std::string error;
    const auto undefined = hostkit::undefined_dynamic_symbols(PAGEWARDEN_PATH, &error);
    ASSERT_TRUE(error.empty()) << error;
    // What the C start-up files of every shared library reference, weakly.
    const std::set<std::string> startup{"_ITM_deregisterTMCloneTable", "_ITM_registerTMCloneTable",
                                        "__cxa_finalize", "__gmon_start__"};
    for (const std::string& name : undefined) {
        EXPECT_TRUE(startup.count(name)) << "imports " << name;
    }
}
#endif

TEST(PagewardenBinary, ObjectsHaveNoConstructorsExceptionTablesOrTypeInfo) {
    const auto objects = object_files();
    ASSERT_FALSE(objects.empty());
    for (const std::string& object : objects) {
        std::string error;
        const auto sections = hostkit::section_names(object, &error);
        ASSERT_TRUE(error.empty()) << error;
        for (const char* forbidden : {".init_array", ".ctors", ".gcc_except_table"}) {
            EXPECT_FALSE(sections.count(forbidden)) << object << " has " << forbidden;
        }
        for (const std::string& symbol : hostkit::all_symbols(object, &error)) {
            EXPECT_NE(symbol.rfind("_ZTI", 0), 0u) << object << " has type info " << symbol;
            EXPECT_EQ(symbol.find("_Znw"), std::string::npos) << object << " allocates: " << symbol;
            EXPECT_EQ(symbol.find("__cxa_"), std::string::npos) << object << " uses the C++ runtime: " << symbol;
        }
    }
}

}  // namespace
