#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "tests/SkippedTestCheck.h"

#ifdef __SANITIZE_ADDRESS__
// Tests connect slots that capture their locals: one left connected past its
// test must show up as a use after return, not as a stray write.
extern "C" const char* __asan_default_options()
{
	return "detect_stack_use_after_return=1";
}
#endif

int main(int argc, char** argv)
{
	testing::InitGoogleMock(&argc, argv);
	if(TestSupport::CSkippedTestCheck::IsCiRun())
	{
		testing::UnitTest::GetInstance()->listeners().Append(new TestSupport::CSkippedTestCheck());
	}
	return RUN_ALL_TESTS();
}
