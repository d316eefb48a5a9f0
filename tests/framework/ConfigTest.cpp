/*
 * Tests how CConfig loads, declares, looks up and saves preferences in an XML file. The usual
 * pattern is to write a file, open a CConfig on it in an inner block, declare or change values,
 * and read the file back after the block, because destroying the object saves it. Other tests feed
 * in damaged entries and files, make saving fail, pass non-ASCII paths and declare the same names
 * from several threads. The last test covers the joining of name parts and needs no file.
 */
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "framework/Config.h"
#include "framework/PathUtils.h"
#include "tests/TestSupport.h"

using namespace Framework;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace
{
	class ConfigTest : public ::testing::Test
	{
	protected:
		std::filesystem::path ConfigPath() const
		{
			return m_folder.Path() / "Config.xml";
		}

		// GoogleTest builds a new fixture object for each test, so files left by one test are not
		// seen by the next.
		TestSupport::CTempDirectory m_folder;
	};

	// Builds one line as CConfig writes it, with the leading tab and CRLF. The value is inserted
	// as it stands, so callers must pass text that is already escaped, such as "&amp;" for an
	// ampersand.
	std::string PreferenceLine(const char* name, const char* type, const char* value)
	{
		return std::string("\t<Preference Name=\"") + name + "\" Type=\"" + type + "\" Value=\"" + value + "\" />\r\n";
	}
}

// Nothing calls SaveToFile here; leaving the block is what writes the file. With no preferences
// the root becomes a self-closing element, and the file is still created.
TEST_F(ConfigTest, SavesTheExactBytes)
{
	{
		CConfig config(ConfigPath());
		config.DeclareIntegerPreference("a", 3);
	}
	EXPECT_EQ(ReadFile(ConfigPath()),
	          "<Config>\r\n\t<Preference Name=\"a\" Type=\"integer\" Value=\"3\" />\r\n</Config>\r\n");
	{
		CConfig config(m_folder.Path() / "Other.xml");
	}
	EXPECT_EQ(ReadFile(m_folder.Path() / "Other.xml"), "<Config />\r\n");
}

// The declarations are deliberately out of order, while the file must list them sorted by name.
// Ampersands and quotes have to be escaped, or the value would break the attribute it stands in.
TEST_F(ConfigTest, AllTypesInNameOrder)
{
	{
		CConfig config(ConfigPath());
		config.DeclareStringPreference("ps2.host.directory", "C:/a & \"b\"");
		config.DeclareBooleanPreference("ui.pausewhenfocuslost", true);
		config.DeclareIntegerPreference("ps2.frameskip", -2);
		config.DeclareBooleanPreference("iop.fileio.stdlogging", false);
	}
	EXPECT_EQ(ReadFile(ConfigPath()), "<Config>\r\n" + PreferenceLine("iop.fileio.stdlogging", "boolean", "false") +
	                                      PreferenceLine("ps2.frameskip", "integer", "-2") +
	                                      PreferenceLine("ps2.host.directory", "string", "C:/a &amp; &quot;b&quot;") +
	                                      PreferenceLine("ui.pausewhenfocuslost", "boolean", "true") + "</Config>\r\n");
}

// Declaring supplies a default that applies just when the file had no such entry. Entries nobody
// declares must be written back too, or opening the file would lose another component's settings.
// The XML declaration is not kept.
TEST_F(ConfigTest, FileValuesWinAndUnknownEntriesSurvive)
{
	WriteFile(ConfigPath(), "<?xml version=\"1.0\"?>\r\n<Config>\r\n" +
	                            PreferenceLine("ps2.frameskip", "integer", "3") +
	                            PreferenceLine("some.other.key", "string", "kept &amp; sound") +
	                            PreferenceLine("renderer.opengl.linesasquads", "boolean", "true") + "</Config>\r\n");
	{
		CConfig config(ConfigPath());
		config.DeclareIntegerPreference("ps2.frameskip", 0);
		config.DeclareBooleanPreference("renderer.opengl.linesasquads", false);
		EXPECT_EQ(config.FindIntegerPreference("ps2.frameskip")->GetValue(), 3);
		EXPECT_TRUE(config.FindBooleanPreference("renderer.opengl.linesasquads")->GetValue());
		EXPECT_EQ(config.FindStringPreference("some.other.key")->GetValue(), "kept & sound");
		config.FindIntegerPreference("ps2.frameskip")->SetValue(5);
	}
	EXPECT_EQ(ReadFile(ConfigPath()), "<Config>\r\n" + PreferenceLine("ps2.frameskip", "integer", "5") +
	                                      PreferenceLine("renderer.opengl.linesasquads", "boolean", "true") +
	                                      PreferenceLine("some.other.key", "string", "kept &amp; sound") +
	                                      "</Config>\r\n");
}

// The entry is loaded as a string, and declaring it as an integer neither converts nor replaces
// it. Typed lookups with another type give null, so a caller that declared a preference can still
// get null if the file disagrees.
TEST_F(ConfigTest, TypesMustMatch)
{
	WriteFile(ConfigPath(), "<Config>" + PreferenceLine("ps2.frameskip", "string", "3") + "</Config>");
	CConfig config(ConfigPath());
	config.DeclareIntegerPreference("ps2.frameskip", 0);
	EXPECT_EQ(config.FindIntegerPreference("ps2.frameskip"), nullptr);
	EXPECT_EQ(config.FindBooleanPreference("ps2.frameskip"), nullptr);
	ASSERT_NE(config.FindStringPreference("ps2.frameskip"), nullptr);
	EXPECT_EQ(config.FindPreference("ps2.frameskip")->GetType(), CConfig::TYPE_STRING);
	EXPECT_EQ(config.FindPreference("missing"), nullptr);
}

// A bad entry must cost just itself: the usable ones among them are still loaded.
TEST_F(ConfigTest, MalformedEntriesAreSkippedOneByOne)
{
	WriteFile(ConfigPath(), "<Config>\r\n"
	                        "<Preference Name=\"no.type\" Value=\"1\" />\r\n"
	                        "<Preference Type=\"integer\" Value=\"1\" />\r\n"
	                        "<Preference Name=\"no.value\" Type=\"integer\" />\r\n"
	                        "<Preference Name=\"odd.type\" Type=\"Integer\" Value=\"1\" />\r\n"
	                        "<Preference Name=\"odd.bool\" Type=\"boolean\" Value=\"yes\" />\r\n"
	                        "<preference Name=\"twice\" Type=\"integer\" Value=\"1\" />\r\n"
	                        "<Preference Name=\"twice\" Type=\"integer\" Value=\"2\" />\r\n"
	                        "<Preference Name=\"int.text\" Type=\"integer\" Value=\" -12abc\" />\r\n"
	                        "<Preference Name=\"int.none\" Type=\"integer\" Value=\"abc\" />\r\n"
	                        "<Preference Name=\"int.big\" Type=\"integer\" Value=\"99999999999\" />\r\n"
	                        "<Other Name=\"other\" Type=\"integer\" Value=\"1\" />\r\n"
	                        "</Config>\r\n");
	CConfig config(ConfigPath());
	for(const char* name : {"no.type", "no.value", "odd.type", "odd.bool", "other"})
	{
		EXPECT_EQ(config.FindPreference(name), nullptr) << name;
	}
	// The value "yes" is no valid boolean, so the entry was dropped and the declared default takes
	// effect.
	config.DeclareBooleanPreference("odd.bool", true);
	EXPECT_TRUE(config.FindBooleanPreference("odd.bool")->GetValue());
	// Element names match without regard to case, so the lower-case entry counts and, being first,
	// beats the later duplicate. The type is stricter: "Integer" was refused above.
	EXPECT_EQ(config.FindIntegerPreference("twice")->GetValue(), 1);
	// Integer text is read leniently. Leading blanks are skipped and reading stops at the first
	// non-digit, text without digits gives 0, and a value too large is clamped to 2147483647.
	EXPECT_EQ(config.FindIntegerPreference("int.text")->GetValue(), -12);
	EXPECT_EQ(config.FindIntegerPreference("int.none")->GetValue(), 0);
	EXPECT_EQ(config.FindIntegerPreference("int.big")->GetValue(), 2147483647);
}

// Unreadable contents must neither stop the program nor block the next save, so each case ends
// with a file holding the new preference.
TEST_F(ConfigTest, BadFilesAreIgnoredAndReplaced)
{
	// The binary case passes its length of 5, since the string would otherwise end at its leading
	// zero byte.
	const std::string cases[] = {
	    "",
	    "not xml at all < <",
	    "<Config><Preference Name=\"a\" Type=\"integer\" Value=\"1\"",
	    "<Other><Preference Name=\"a\" Type=\"integer\" Value=\"1\" /></Other>",
	    std::string("\0\xFF\xFE<\x01", 5),
	    "</>",
	};
	for(const auto& contents : cases)
	{
		WriteFile(ConfigPath(), contents);
		{
			CConfig config(ConfigPath());
			config.DeclareIntegerPreference("b", 7);
			EXPECT_EQ(config.FindIntegerPreference("b")->GetValue(), 7);
		}
		std::string saved = ReadFile(ConfigPath());
		// Looks for the line instead of comparing the whole file, so the test does not settle
		// whether anything is recovered from a damaged document.
		EXPECT_NE(saved.find(PreferenceLine("b", "integer", "7")), std::string::npos);
	}
}

TEST_F(ConfigTest, FailedSaveKeepsTheOldFile)
{
	const std::string old = "<Config>\r\n" + PreferenceLine("a", "integer", "1") + "</Config>\r\n";
	WriteFile(ConfigPath(), old);
	// The temporary file can't be created where a folder of its name stands.
	std::filesystem::create_directory(m_folder.Path() / "Config.xml.tmp");
	{
		// Saving goes through Config.xml.tmp first. With that name taken by a folder the save in
		// the destructor fails, and it must do so without throwing and with the old contents
		// intact.
		CConfig config(ConfigPath());
		config.FindIntegerPreference("a")->SetValue(2);
	}
	EXPECT_EQ(ReadFile(ConfigPath()), old);
	std::filesystem::remove(m_folder.Path() / "Config.xml.tmp");

	// A folder that doesn't exist: nothing written, nothing raised.
	EXPECT_NO_THROW({ CConfig config(m_folder.Path() / "missing" / "Config.xml"); });
	// Neither loading nor saving creates the parent folder; that is left to the caller.
	EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "missing"));
}

TEST_F(ConfigTest, SaveReplacesTheFileWithoutLeftovers)
{
	WriteFile(ConfigPath(), "<Config>" + PreferenceLine("a", "integer", "1") + "</Config>");
	{
		CConfig config(ConfigPath());
		config.FindIntegerPreference("a")->SetValue(9);
		config.SaveToFile();
		// The file is read while config still exists, which shows that SaveToFile itself wrote the
		// value and not the destructor.
		EXPECT_NE(ReadFile(ConfigPath()).find("Value=\"9\""), std::string::npos);
	}
	std::set<std::string> names;
	for(const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
	{
		names.insert(entry.path().filename().string());
	}
	// Config.xml must be alone in the folder, so the temporary file is gone after the saves.
	EXPECT_EQ(names, std::set<std::string>{"Config.xml"});
}

TEST_F(ConfigTest, Utf8PathsRoundTrip)
{
	// "C:/Jeux/été/日本" in UTF-8.
	const std::string path = "C:/Jeux/\xC3\xA9t\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC";
	{
		CConfig config(ConfigPath());
		config.DeclareStringPreference("ps2.mc0.directory", path.c_str());
	}
	// The bytes appear unchanged in the file, not as numeric character references.
	EXPECT_NE(ReadFile(ConfigPath()).find("Value=\"" + path + "\""), std::string::npos);
	CConfig config(ConfigPath());
	// The default is empty, so the path found next can only come from the file.
	config.DeclareStringPreference("ps2.mc0.directory", "");
	EXPECT_EQ(config.FindStringPreference("ps2.mc0.directory")->GetValue(), path);
	EXPECT_EQ(PathToUtf8(PathFromUtf8(path)), path);
#ifdef _WIN32
	EXPECT_EQ(PathFromUtf8(path).native(), L"C:/Jeux/\u00E9t\u00E9/\u65E5\u672C");
#endif
}

TEST_F(ConfigTest, Utf8FolderNamesReachTheFileSystem)
{
	// The literal is split because a hex escape takes as many hex digits as follow it: the "e" of
	// "es" would become part of \xA9.
	auto folder = m_folder.Path() / PathFromUtf8("donn\xC3\xA9"
	                                             "es \xE6\x97\xA5");
	// The folder must exist beforehand, as CConfig does not create it.
	CreatePathDirectories(folder);
	{
		CConfig config(folder / "Config.xml");
		config.DeclareStringPreference("path", PathToUtf8(folder).c_str());
	}
	CConfig config(folder / "Config.xml");
	config.DeclareStringPreference("path", "");
	EXPECT_TRUE(std::filesystem::is_directory(PathFromUtf8(config.FindStringPreference("path")->GetValue())));
}

// Four threads declare the same 200 names at once. Whoever comes first creates the preference, and
// the others must get that same object.
TEST_F(ConfigTest, ConcurrentDeclarationsMakeOnePreferenceEach)
{
	CConfig config(ConfigPath());
	std::vector<std::thread> threads;
	// The outer vector has its full size before the threads start and each thread appends to its
	// own inner vector, so the results need no lock.
	std::vector<std::vector<CConfig::PreferencePtr>> seen(4);
	for(int t = 0; t < 4; t++)
	{
		// The thread number is captured by value, because the loop changes t while the thread is
		// running.
		threads.emplace_back(
		    [&, t]()
		    {
			    for(int i = 0; i < 200; i++)
			    {
				    std::string name = "key." + std::to_string(i);
				    config.DeclareIntegerPreference(name.c_str(), t);
				    seen[t].push_back(config.FindPreference(name.c_str()));
			    }
		    });
	}
	for(auto& thread : threads)
	{
		thread.join();
	}
	for(int i = 0; i < 200; i++)
	{
		for(int t = 1; t < 4; t++)
		{
			// Compares the pointers, not the values: which thread's default won depends on timing.
			EXPECT_EQ(seen[t][i], seen[0][i]);
		}
	}
}

TEST(ConfigNameTest, BuildPreferenceName)
{
	// Parts are joined with dots up to the first empty one after the first, so "input", "", "a",
	// "b" gives "input" and the later parts are ignored. The first part is taken even when empty,
	// which gives ".a".
	struct
	{
		const char* parts[4];
		const char* name;
	} cases[] = {
	    {{"input", "l1", "", "x"}, "input.l1"},
	    {{"input", "l1", "simplebinding", "device"}, "input.l1.simplebinding.device"},
	    {{"input", "r2", "bindingtype", ""}, "input.r2.bindingtype"},
	    {{"input", "", "a", "b"}, "input"},
	    {{"", "a", "", ""}, ".a"},
	};
	for(const auto& entry : cases)
	{
		EXPECT_EQ(CConfig::BuildPreferenceName(entry.parts[0], entry.parts[1], entry.parts[2], entry.parts[3]),
		          entry.name);
	}
}
