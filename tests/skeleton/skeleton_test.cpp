/*
 * Pins RunParams at 64 bytes, the size callers store in paramsSize.
 */
#include <gtest/gtest.h>
#include "program/run_params.h"
TEST(Skeleton, Builds) { EXPECT_EQ(sizeof(RunParams), 64u); }
