#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "tests/SkippedTestCheck.h"

int main(int argc, char** argv)
{
	testing::InitGoogleMock(&argc, argv);
	if(TestSupport::CSkippedTestCheck::IsCiRun())
	{
		testing::UnitTest::GetInstance()->listeners().Append(new TestSupport::CSkippedTestCheck());
	}
	return RUN_ALL_TESTS();
}
