// The fixture that runs a list of contract checks as one parameterised
// GoogleTest suite against a plug-in loaded by file name, as a host loads
// it: one test per check, named after it.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <string>

#include "checks.h"

namespace contract {

// Test names and failure messages show a check by its name.
inline void PrintTo(const MmuCheck& check, std::ostream* out) { *out << check.name; }
inline void PrintTo(const GlyphCheck& check, std::ostream* out) { *out << check.name; }

// Loaded is LoadedMmu or LoadedGlyph, load its loader, Path the file.
// Each test loads the library afresh and unloads it after, so that every
// check starts from the load-time state, in any order, as each does in a
// child of its own under plughost check.
template <typename Check, typename Loaded, bool (*load)(const std::string&, Loaded*, std::string*), const char* Path>
class CheckSuite : public ::testing::TestWithParam<Check> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(load(Path, &plugin, &error)) << error;
    }
    void TearDown() override { plugin = {}; }

    // Runs the check of this test; an empty message means the rule holds.
    void run_check() {
        ASSERT_TRUE(plugin.library.loaded());
        const Check& check = this->GetParam();
        const CheckResult outcome = contract::run_check(check, plugin.exports);
        EXPECT_TRUE(outcome.kept()) << check.rule << "\n" << report_text(outcome);
        if (const std::string not_tried = not_tried_text(outcome); !not_tried.empty()) {
            std::cout << check.name << " could not try here:\n" << not_tried;
        }
    }

    Loaded plugin;
};

// GoogleTest allows letters, digits and underscores: "table-miss" runs as
// table_miss.
template <typename Check>
std::string check_test_name(const ::testing::TestParamInfo<Check>& info) {
    std::string name(info.param.name);
    for (char& c : name) {
        if (c == '-') {
            c = '_';
        }
    }
    return name;
}

}  // namespace contract
