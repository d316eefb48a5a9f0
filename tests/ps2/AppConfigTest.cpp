/*
 * Checks where the configuration file lives, when it is written, and what a malformed file or a
 * missing documents folder leads to. Outside Windows the fixture points TARVEX_DOCUMENTS at a
 * fresh temporary folder before the test body runs, so no test sees another's file. Writing
 * happens as a CAppConfig is destroyed, which is why the tests build one in an inner scope and
 * compare the file's bytes after it.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include "framework/PathUtils.h"
#include "ps2/AppConfig.h"
#include "tests/TestSupport.h"

namespace
{
	// The native build takes the documents folder from the environment.
	class AppConfigTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
#ifndef _WIN32
			setenv("TARVEX_DOCUMENTS", (m_documents.Path() / "Documents").c_str(), 1);
#endif
		}
		void TearDown() override
		{
#ifndef _WIN32
			unsetenv("TARVEX_DOCUMENTS");
#endif
		}

		TestSupport::CTempDirectory m_documents;
	};
}

TEST_F(AppConfigTest, DataFolderIsUnderTheDocuments)
{
	EXPECT_EQ(CAppConfig::GetBasePath(), Framework::GetDocumentsPath() / "Orvane Data Files");
	EXPECT_EQ(CAppConfig::BuildConfigPath(), CAppConfig::GetBasePath() / "Config.xml");
	EXPECT_TRUE(std::filesystem::is_directory(CAppConfig::GetBasePath()));
}

#ifndef _WIN32
TEST_F(AppConfigTest, FirstStartCreatesTheFolderAndWritesTheFileAtExit)
{
	// Spelled out instead of asked of CAppConfig: its path calls create the folder, as the test
	// above shows, and would defeat the check that it is absent.
	auto base = m_documents.Path() / "Documents" / "Orvane Data Files";
	EXPECT_FALSE(std::filesystem::exists(base));
	{
		CAppConfig config;
		EXPECT_TRUE(std::filesystem::is_directory(base));
		EXPECT_FALSE(std::filesystem::exists(base / "Config.xml"));
		config.DeclareIntegerPreference("ps2.frameskip", 0);
	}
	EXPECT_EQ(TestSupport::ReadFile(base / "Config.xml"),
	          "<Config>\r\n\t<Preference Name=\"ps2.frameskip\" Type=\"integer\" Value=\"0\" />\r\n</Config>\r\n");
}

TEST_F(AppConfigTest, InvalidFileIsIgnoredAndReplaced)
{
	auto base = m_documents.Path() / "Documents" / "Orvane Data Files";
	Framework::CreatePathDirectories(base);
	TestSupport::WriteFile(base / "Config.xml", "<Config><<");
	{
		CAppConfig config;
		config.DeclareBooleanPreference("ui.pausewhenfocuslost", true);
		EXPECT_TRUE(config.FindBooleanPreference("ui.pausewhenfocuslost")->GetValue());
	}
	EXPECT_EQ(TestSupport::ReadFile(base / "Config.xml"),
	          "<Config>\r\n\t<Preference Name=\"ui.pausewhenfocuslost\" Type=\"boolean\" Value=\"true\" />\r\n"
	          "</Config>\r\n");
}

TEST_F(AppConfigTest, NoDocumentsFolderStopsTheStart)
{
	unsetenv("TARVEX_DOCUMENTS");
	const char* home = getenv("HOME");
	// Copied before unsetenv, which may invalidate the pointer getenv gave. An unset HOME and an
	// empty one both end up as "", and neither is set again below.
	std::string savedHome = (home != nullptr) ? home : "";
	unsetenv("HOME");
	EXPECT_EQ(TestSupport::RuntimeErrorOf([]() { CAppConfig config; }), "Couldn't get path from csidl.");
	if(!savedHome.empty())
	{
		setenv("HOME", savedHome.c_str(), 1);
	}
}
#endif

TEST_F(AppConfigTest, SingleInstance)
{
	CAppConfig& instance = CSingleton<CAppConfig>::GetInstance();
	EXPECT_EQ(&instance, &CAppConfig::GetInstance());
	// The instance is shared by the whole process, so this preference stays declared after the
	// test ends.
	instance.DeclareIntegerPreference("test.singleton", 1);
	EXPECT_NE(CAppConfig::GetInstance().FindIntegerPreference("test.singleton"), nullptr);
}
