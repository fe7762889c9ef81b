// The test program's entry: the tests, or, given "--bridge-host LINK-FILE", the app's core for
// the crash test to kill (BridgeHost.h).
#include "Programs/BridgeHost.h"

#include <gtest/gtest.h>
#include <string_view>

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--bridge-host") {
        return quorvane::testing::runBridgeHost(argv[2]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
