#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include "framework/PathUtils.h"
#include "tests/TestSupport.h"

using namespace Framework;

TEST(PathUtilsTest, CreatePathDirectoriesMakesEveryMissingLevel)
{
	TestSupport::CTempDirectory folder;
	auto deep = folder.Path() / "Orvane Data Files" / "vfs" / "mc0";
	CreatePathDirectories(deep);
	EXPECT_TRUE(std::filesystem::is_directory(deep));
	// Existing levels are fine.
	EXPECT_NO_THROW(CreatePathDirectories(deep));
	EXPECT_NO_THROW(CreatePathDirectories(folder.Path() / "Orvane Data Files" / "vfs" / "host"));
	EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "Orvane Data Files" / "vfs" / "host"));

	// A file where a folder must go is the file system's error.
	TestSupport::WriteFile(folder.Path() / "file", "x");
	EXPECT_THROW(CreatePathDirectories(folder.Path() / "file" / "sub"), std::filesystem::filesystem_error);
}

TEST(PathUtilsTest, DocumentsFolder)
{
#ifdef _WIN32
	EXPECT_TRUE(std::filesystem::is_directory(GetDocumentsPath()));
	EXPECT_EQ(GetDocumentsPath(), GetPathFromCsidl(CSIDL_PERSONAL));
#else
	TestSupport::CTempDirectory folder;
	const char* home = getenv("HOME");
	std::string savedHome = (home != nullptr) ? home : "";
	setenv("TARVEX_DOCUMENTS", folder.Path().c_str(), 1);
	EXPECT_EQ(GetDocumentsPath(), folder.Path());
	unsetenv("TARVEX_DOCUMENTS");
	setenv("HOME", "/home/someone", 1);
	EXPECT_EQ(GetDocumentsPath(), std::filesystem::path("/home/someone/Documents"));
	unsetenv("HOME");
	EXPECT_EQ(TestSupport::RuntimeErrorOf([]() { GetDocumentsPath(); }), "Couldn't get path from csidl.");
	// Only the documents folder is known here.
	EXPECT_EQ(TestSupport::RuntimeErrorOf([]() { GetPathFromCsidl(0x001A); }), "Couldn't get path from csidl.");
	if(!savedHome.empty())
	{
		setenv("HOME", savedHome.c_str(), 1);
	}
#endif
}

TEST(PathUtilsTest, PathsFromMalformedUtf8Fail)
{
	EXPECT_THROW(PathFromUtf8("bad\xE9"), std::exception);
}
