// The tool's data folder, as the environment names it.

#include "config/data_folder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using testsupport::ScopedEnv;

TEST(DataFolder, FromTheEnvironment) {
    struct Row {
        const char* name;
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string want;
    };
    const Row rows[] = {
        {"XDG_DATA_HOME first", "/data", "/home/u", "/data/originality"},
        // A relative XDG_DATA_HOME is to be ignored, as the base-directory rules say.
        {"relative XDG_DATA_HOME ignored", "data", "/home/u", "/home/u/.local/share/originality"},
        {"empty XDG_DATA_HOME ignored", "", "/home/u", "/home/u/.local/share/originality"},
        {"HOME only", std::nullopt, "/home/u", "/home/u/.local/share/originality"},
        {"neither: no data folder", std::nullopt, std::nullopt, ""},
        {"empty HOME: no data folder", std::nullopt, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const ScopedEnv dataHome("XDG_DATA_HOME", r.dataHome);
        const ScopedEnv home("HOME", r.home);
        EXPECT_EQ(defaultDataFolder(), r.want);
    }
}

} // namespace
