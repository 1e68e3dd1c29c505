#include "support/SharedFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The suite's fixture step, which the build's test run runs before the suite's tests.
    if (argc == 2 && std::strcmp(argv[1], kMakeSharedFixtures) == 0)
        return SharedFixtureSet::MakeAll() ? 0 : 1;
    return RUN_ALL_TESTS();
}
