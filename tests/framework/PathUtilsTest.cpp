/*
 * Tests the helpers that create folders, find the documents folder and turn arbitrary names into
 * ones that stay inside a folder. The two checks on names differ in kind: MakeSafeFileName repairs
 * its input and returns a single name, while MakeSafeRelativePath keeps folders and refuses what
 * it will not accept. The documents test changes environment variables, which belong to the whole
 * process, and puts a saved HOME back at its end.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <utility>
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
	// Here the first two levels exist already and just the last is made.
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
	// Copied because the pointer from getenv may not survive the setenv calls below.
	std::string savedHome = (home != nullptr) ? home : "";
	setenv("TARVEX_DOCUMENTS", folder.Path().c_str(), 1);
	EXPECT_EQ(GetDocumentsPath(), folder.Path());
	// The lookup goes by order: TARVEX_DOCUMENTS, then Documents under HOME, then an error. The
	// first must be unset for the second to show.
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
	// 0xE9 opens a three-byte sequence in UTF-8, and the string ends right after it.
	EXPECT_THROW(PathFromUtf8("bad\xE9"), std::exception);
}

TEST(PathUtilsTest, SafeFileNamesStayInsideTheirFolder)
{
	// Input first, expected name second. What follows the last slash or backslash is kept,
	// forbidden characters become underscores, and trailing dots and spaces go. If nothing is
	// left, as with dir/, the result is a lone underscore. Device names get an underscore in front
	// whatever their case or extension; COM0 and CONSOLE are not such names.
	const std::pair<const char*, const char*> cases[] = {
	    {"SLUS_200.01", "SLUS_200.01"},
	    {"GAME.ELF;1", "GAME.ELF;1"},
	    {"demo elf.elf", "demo elf.elf"},
	    {"folder/sub/PROGRAM.ELF", "PROGRAM.ELF"},
	    {"cdrom0:\\DIR\\GAME.ELF;1", "GAME.ELF;1"},
	    {"../../etc/passwd", "passwd"},
	    {"..\\..\\boot.ini", "boot.ini"},
	    {"..", "_"},
	    {".", "_"},
	    {"", "_"},
	    {"dir/", "_"},
	    {"C:evil", "C_evil"},
	    {"\\\\server\\share", "share"},
	    {"a<b>c\"d|e?f*g", "a_b_c_d_e_f_g"},
	    {"tab\there", "tab_here"},
	    {"trailing. . ", "trailing"},
	    {"CON", "_CON"},
	    {"nul.txt", "_nul.txt"},
	    {"Com1", "_Com1"},
	    {"LPT9.ELF", "_LPT9.ELF"},
	    {"COM0", "COM0"},
	    {"CONSOLE", "CONSOLE"},
	    {"\xC3\xA9t\xC3\xA9.elf", "\xC3\xA9t\xC3\xA9.elf"},
	};
	for(const auto& entry : cases)
	{
		EXPECT_EQ(entry.second, MakeSafeFileName(entry.first)) << "input: " << entry.first;
	}
}

// Paths inside a device's folder: kept as the same file on both hosts, or
// refused when they could reach outside it or name something else there.
TEST(PathUtilsTest, SafeRelativePathsStayInsideTheirFolder)
{
	const std::pair<const char*, const char*> kept[] = {
	    {"a.bin", "a.bin"},
	    {"/save/a.bin", "save/a.bin"},
	    {"save//a.bin", "save/a.bin"},
	    {"\\save\\a.bin", "save/a.bin"},
	    {"./save/./a.bin", "save/a.bin"},
	    {"BISLPS-12345/icon.sys", "BISLPS-12345/icon.sys"},
	    {"CONSOLE/COM0", "CONSOLE/COM0"},
	};
	for(const auto& entry : kept)
	{
		std::filesystem::path result;
		ASSERT_TRUE(MakeSafeRelativePath(entry.first, result)) << "input: " << entry.first;
		EXPECT_EQ(std::filesystem::path(entry.second).make_preferred(), result) << "input: " << entry.first;
	}
	// A .. is refused even where the path would stay inside, as in save/../a.
	const char* const refused[] = {
	    "",           "/",          ".",          "..",         "../x",       "..\\x",      "save/../../x",
	    "save/../a",  "C:\\x",      "C:x",        "c:/x",       "\\\\server\\share\\x",     "//server/share",
	    "a.bin:zone", "CON",        "save/nul.txt",           "LPT1",       "trailing.",  "trailing ",
	    "a<b",        "a|b",        "a?b",        "a*b",        "a\"b",       "tab\there",
	};
	for(const char* path : refused)
	{
		// Filled beforehand to show that a refusal leaves the output as it was.
		std::filesystem::path result("unchanged");
		EXPECT_FALSE(MakeSafeRelativePath(path, result)) << "input: " << path;
		EXPECT_EQ(std::filesystem::path("unchanged"), result) << "input: " << path;
	}
}
