/*
 * Turns skips into failures with ADD_FAILURE, which records against whatever is running when the
 * callback fires: the test that just ended, or the program as a whole after environment set-up.
 */
#include "tests/SkippedTestCheck.h"
#include <cstdlib>
#include <cstring>

using namespace TestSupport;

bool CSkippedTestCheck::IsCiRun()
{
	const char* value = getenv("CI");
	// The comparison is case-sensitive, so "False" still counts as a CI run.
	return value != nullptr && strcmp(value, "") != 0 && strcmp(value, "0") != 0 && strcmp(value, "false") != 0;
}

void CSkippedTestCheck::OnEnvironmentsSetUpEnd(const testing::UnitTest& unitTest)
{
	// A skip in a global environment's set-up skips every test at once.
	if(unitTest.ad_hoc_test_result().Skipped())
	{
		ADD_FAILURE() << "The test environment skipped every test in a CI run.";
	}
}

void CSkippedTestCheck::OnTestEnd(const testing::TestInfo& testInfo)
{
	if(testInfo.result()->Skipped())
	{
		ADD_FAILURE() << testInfo.test_suite_name() << "." << testInfo.name() << " was skipped in a CI run.";
	}
}
