// The main of every test program. Qt runs on the offscreen platform unless the
// environment chooses one, so a test program run by hand runs as CTest runs it.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
