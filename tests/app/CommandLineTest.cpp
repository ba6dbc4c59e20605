// The built tessel's command line, run without a display: everything but a normal start is
// answered before the window's application object exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace tessel {
namespace {

using test::RunWithoutDisplay;

TEST(TesselCommandLine, HelpAndVersionNeedNoDisplay) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--settings", "x.ini", "--help"}}) {
        const auto run = RunWithoutDisplay(TESSEL_PATH, args);
        EXPECT_EQ(run.Status, 0) << args[0] << run.Err;
        EXPECT_NE(run.Out.find("Usage: "), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("--settings <FILE>"), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("--version"), std::string::npos) << run.Out;
        // Qt's own options are accepted but are not tessel's to explain.
        EXPECT_EQ(run.Out.find("platform"), std::string::npos) << run.Out;
        EXPECT_EQ(run.Err, "");
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"},
                                                 {"-v"},
                                                 {"-platform", "xcb", "--version"},
                                                 {"-style=fusion", "-reverse", "-v"}}) {
        const auto run = RunWithoutDisplay(TESSEL_PATH, args);
        EXPECT_EQ(run.Status, 0) << args[0] << run.Err;
        EXPECT_EQ(run.Out, std::string("tessel ") + TESSEL_VERSION + "\n");
        EXPECT_EQ(run.Err, "");
    }
}

TEST(TesselCommandLine, MistakesGetOneLineAndStatusTwo) {
    const struct {
        std::vector<std::string> Args;
        std::string Error;
    } cases[] = {
        {{"--bogus"}, "tessel: Unknown option 'bogus'. Try 'tessel --help'.\n"},
        {{"-x", "--help"}, "tessel: Unknown option 'x'. Try 'tessel --help'.\n"},
        {{"--settings"}, "tessel: Missing value after '--settings'. Try 'tessel --help'.\n"},
        {{"--settings="},
         "tessel: The option '--settings' needs a file name. Try 'tessel --help'.\n"},
        {{"card.json"}, "tessel: Unexpected argument 'card.json'. Try 'tessel --help'.\n"},
    };
    for (const auto& c : cases) {
        const auto run = RunWithoutDisplay(TESSEL_PATH, c.Args);
        EXPECT_EQ(run.Status, 2) << c.Args[0];
        EXPECT_EQ(run.Err, c.Error);
        EXPECT_EQ(run.Out, "");
    }
}

}  // namespace
}  // namespace tessel
