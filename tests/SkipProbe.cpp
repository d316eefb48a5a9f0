#include <gtest/gtest.h>

// Run by CheckSkippedTests.cmake, never as a test of its own: its one case
// always skips.
TEST(SkipProbe, AlwaysSkips)
{
	GTEST_SKIP() << "the probe has nothing to test";
}
