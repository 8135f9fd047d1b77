// The main of the test binaries that run the built worker: takes --worker=PATH from CTest.

#include "tests/support/worker_process.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    trr::testing::setWorkerPathFromArgs(argc, argv);
    return RUN_ALL_TESTS();
}
