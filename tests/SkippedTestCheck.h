#pragma once

#include <gtest/gtest.h>

namespace TestSupport
{
	// In a CI run (CI set to anything but "", "0" or "false") a skipped test
	// fails: under Wine a whole executable is one CTest test, and a case
	// that skips for want of a display would pass unseen. Appended after the
	// default printer, so the failure lands in the test before it is printed.
	class CSkippedTestCheck : public testing::EmptyTestEventListener
	{
	public:
		static bool IsCiRun();

		void OnEnvironmentsSetUpEnd(const testing::UnitTest& unitTest) override;
		void OnTestEnd(const testing::TestInfo& testInfo) override;
	};
}
