/*
 * Feeds hand-built and exported dumps to CSaveImporter and compares the resulting folder tree,
 * error text and overwrite questions with what is expected. Import runs one dump against a card
 * folder, answering questions from a list and turning an exception into text; Tree then reads back
 * everything on disk, so stray or leftover files fail a test as surely as missing ones. The cases
 * cover both dump formats, refused names, nesting, and input that is invalid or cut short. Most of
 * them pair an error with the files that must survive it.
 */
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "SaveFixtures.h"
#include "framework/MemStream.h"
#include "framework/PathUtils.h"
#include "framework/PtrStream.h"
#include "tests/TestSupport.h"
#include "ui_win32/saves/SaveExporter.h"
#include "ui_win32/saves/SaveImporter.h"

using namespace SaveFixtures;
using TestSupport::CTempDirectory;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace
{
	// Every file under the folder, by its path relative to it, with its
	// contents; folders as "name/".
	std::map<std::string, std::string> Tree(const std::filesystem::path& folder)
	{
		std::map<std::string, std::string> tree;
		for(const auto& entry : std::filesystem::recursive_directory_iterator(folder))
		{
			// The generic form has forward slashes on Windows too, so the expected paths are the
			// same on each platform.
			std::string name = entry.path().lexically_relative(folder).generic_string();
			if(entry.is_directory())
			{
				// The slash alone tells a folder from an empty file, as both map to an empty
				// string.
				tree[name + "/"] = "";
			}
			else
			{
				tree[name] = ReadFile(entry.path());
			}
		}
		return tree;
	}

	// Outcome of one import: the exception's text, empty if none was thrown, and the paths asked
	// about, in order.
	struct IMPORT
	{
		std::string error;
		std::vector<std::string> asked;
	};

	IMPORT Import(const Bytes& dump, const std::filesystem::path& card,
	              const std::vector<CSaveImporter::OVERWRITE_PROMPT_RETURN>& answers = {})
	{
		IMPORT result;
		Framework::CPtrStream stream(dump.data(), dump.size());
		try
		{
			CSaveImporter::ImportSave(stream, card,
			                          [&](const std::string& path)
			                          {
				                          // The index is taken before the path is added, so the
				                          // first question gets answers[0]. Questions beyond the
				                          // list are answered with no, which leaves the existing
				                          // file alone but is still recorded.
				                          size_t index = result.asked.size();
				                          result.asked.push_back(path);
				                          return (index < answers.size()) ? answers[index]
				                                                          : CSaveImporter::OVERWRITE_NO;
			                          });
		}
		catch(const std::exception& exception)
		{
			// Questions asked before the exception stay in the result.
			result.error = exception.what();
		}
		return result;
	}
}

TEST(SaveImporterTest, ExportedDumpImportsIntoIdenticalFiles)
{
	CTempDirectory source;
	std::filesystem::path folder = source.Path() / "BASLUS-21050";
	std::filesystem::create_directories(folder);
	std::map<std::string, std::string> files;
	// The sizes sit on both sides of a 1024-byte cluster: 1023 is followed by 1 fill byte, 1024 by
	// a whole cluster of 1024, 1025 by 1023. An importer that skipped a different fill would
	// misread the next header.
	for(size_t size : {0, 1, 1023, 1024, 1025, 5000})
	{
		std::string data;
		for(size_t i = 0; i < size; i++)
		{
			data += static_cast<char>(i * 13 + size);
		}
		files["file" + std::to_string(size)] = data;
		WriteFile(folder / ("file" + std::to_string(size)), data);
	}
	Framework::CMemStream stream;
	CSaveExporter::ExportPSU(stream, folder);

	CTempDirectory card;
	Bytes dump(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
	IMPORT result = Import(dump, card.Path());
	EXPECT_EQ("", result.error);
	// The card starts empty, so nothing exists to ask about.
	EXPECT_TRUE(result.asked.empty());
	std::map<std::string, std::string> expected = {{"BASLUS-21050/", ""}};
	for(const auto& file : files)
	{
		expected["BASLUS-21050/" + file.first] = file.second;
	}
	EXPECT_EQ(expected, Tree(card.Path()));
}

TEST(SaveImporterTest, UnknownFormatsAreRefused)
{
	Bytes psu = Psu("SAVE", {{"a", "data"}});
	Bytes highMode = psu;
	// The mode's 16 bits are right, the next two bytes are not 0.
	highMode[2] = 1;
	// The last two inputs are too short to hold a four-byte mode: no bytes at all, and three.
	const Bytes inputs[] = {highMode, BytesOf("garbage!"), Bytes(), Bytes(3, 0x27)};
	for(const Bytes& input : inputs)
	{
		CTempDirectory card;
		EXPECT_EQ("Unknown input file format.", Import(input, card.Path()).error);
		// The refusal has to come before any folder is created.
		EXPECT_TRUE(Tree(card.Path()).empty());
	}
}

TEST(SaveImporterTest, OverwriteAnswersDecideEachExistingFile)
{
	struct CASE
	{
		std::vector<CSaveImporter::OVERWRITE_PROMPT_RETURN> answers;
		// Questions asked, then the contents of a, b and c afterwards.
		size_t asked;
		const char* a;
		const char* b;
	};
	// With yes to all the list holds one answer; a second question would be answered with no and
	// would also break the count.
	const CASE cases[] = {
	    {{CSaveImporter::OVERWRITE_NO, CSaveImporter::OVERWRITE_NO}, 2, "old a", "old b"},
	    {{CSaveImporter::OVERWRITE_NO, CSaveImporter::OVERWRITE_YES}, 2, "old a", "new b"},
	    {{CSaveImporter::OVERWRITE_YES, CSaveImporter::OVERWRITE_NO}, 2, "new a", "old b"},
	    // Yes to all: asked once, for a.
	    {{CSaveImporter::OVERWRITE_YESTOALL}, 1, "new a", "new b"},
	};
	for(const CASE& test : cases)
	{
		CTempDirectory card;
		std::filesystem::path folder = card.Path() / "SAVE";
		std::filesystem::create_directories(folder);
		WriteFile(folder / "a", "old a");
		WriteFile(folder / "b", "old b");
		// The new file "c" stands between the two existing ones. It must be written without a
		// question, and in the cases where "a" is refused it also shows that the refused data was
		// skipped up to the next header.
		IMPORT result =
		    Import(Psu("SAVE", {{"a", "new a"}, {"c", "new c"}, {"b", "new b"}}), card.Path(), test.answers);
		EXPECT_EQ("", result.error);
		// Stops the test on a wrong count, so the indexing of asked below stays in range.
		ASSERT_EQ(test.asked, result.asked.size());
		EXPECT_EQ(Framework::PathToUtf8(std::filesystem::absolute(folder / "a")), result.asked[0]);
		if(test.asked == 2)
		{
			EXPECT_EQ(Framework::PathToUtf8(std::filesystem::absolute(folder / "b")), result.asked[1]);
		}
		std::map<std::string, std::string> expected = {
		    {"SAVE/", ""}, {"SAVE/a", test.a}, {"SAVE/b", test.b}, {"SAVE/c", "new c"}};
		// No temporary file is left either.
		EXPECT_EQ(expected, Tree(card.Path()));
	}
}

TEST(SaveImporterTest, UnsafeEntryNamesWriteNothing)
{
	const char* const names[] = {"../x", "..\\x", "/abs", "c:x", "CON", "nul.txt", "COM1",
	                             "a.",   "a ",    ".",    "..",  "",    "q?",      "\x80\xFF"};
	CTempDirectory scratch;
	// The card is one level below the scratch folder and doesn't exist yet. The tree is read from
	// the scratch folder, so a file written beside or above SAVE would show up, and the import has
	// to create "mc0" itself.
	std::filesystem::path card = scratch.Path() / "mc0";
	std::vector<PSU_FILE> files;
	for(const char* name : names)
	{
		files.push_back({name, "unsafe"});
	}
	// Comes after all the refused names: it is found only if each refused entry's data and fill
	// were skipped correctly.
	files.push_back({"kept", "safe"});
	IMPORT result = Import(Psu("SAVE", files), card);
	EXPECT_EQ("", result.error);
	std::map<std::string, std::string> expected = {{"mc0/", ""}, {"mc0/SAVE/", ""}, {"mc0/SAVE/kept", "safe"}};
	EXPECT_EQ(expected, Tree(scratch.Path()));
}

TEST(SaveImporterTest, UnsafeFolderNameOpensNoFolder)
{
	CTempDirectory card;
	// Built by hand, as the folder's own name is the odd one here. No "." or ".." entries follow,
	// although the count says 3.
	Bytes dump = PsuHeader(0x8427, 3, "..");
	Bytes file = PsuHeader(0x8497, 2, "f");
	dump.insert(dump.end(), file.begin(), file.end());
	AppendText(dump, "ok");
	// Fills the cluster: 2 + 1022 = 1024.
	dump.insert(dump.end(), 1022, 0);
	EXPECT_EQ("", Import(dump, card.Path()).error);
	// The folder entry is passed over, not treated as an error, so the file lands in the card
	// folder itself.
	EXPECT_EQ((std::map<std::string, std::string>{{"f", "ok"}}), Tree(card.Path()));
}

TEST(SaveImporterTest, FoldersNestForTheRestOfTheDump)
{
	CTempDirectory card;
	Bytes dump = Psu("OUTER", {{"one", "1"}});
	Bytes inner = Psu("INNER", {{"two", "22"}});
	// OUTER's count of 3 is used up by ".", ".." and "one", yet the folder stays open: INNER is
	// created inside it, not beside it.
	dump.insert(dump.end(), inner.begin(), inner.end());
	EXPECT_EQ("", Import(dump, card.Path()).error);
	std::map<std::string, std::string> expected = {
	    {"OUTER/", ""}, {"OUTER/one", "1"}, {"OUTER/INNER/", ""}, {"OUTER/INNER/two", "22"}};
	EXPECT_EQ(expected, Tree(card.Path()));
}

TEST(SaveImporterTest, InvalidEntryTypeEndsTheImportKeepingWhatWasWritten)
{
	CTempDirectory card;
	Bytes dump = Psu("SAVE", {{"first", "1"}});
	// The mode is neither 0x8427 (folder) nor 0x8497 (file).
	Bytes bad = PsuHeader(0x1234, 0, "bad");
	dump.insert(dump.end(), bad.begin(), bad.end());
	EXPECT_EQ("Invalid entry type encountered.", Import(dump, card.Path()).error);
	EXPECT_EQ((std::map<std::string, std::string>{{"SAVE/", ""}, {"SAVE/first", "1"}}), Tree(card.Path()));
}

TEST(SaveImporterTest, DumpCutShortNeverReplacesAWholeFile)
{
	Bytes dump = Psu("SAVE", {{"new", std::string(3000, 'n')}, {"old", std::string(3000, 'o')}});
	// Inside the data of "old", the second file.
	dump.resize(4 * 512 + 3072 + 512 + 1000);
	CTempDirectory card;
	std::filesystem::create_directories(card.Path() / "SAVE");
	WriteFile(card.Path() / "SAVE" / "old", "whole old file");
	// One question, for "old" alone, as "new" isn't there yet. Even after a yes, the old contents
	// stay because only 1000 of the 3000 bytes arrive; the shortage is not reported as an error.
	IMPORT result = Import(dump, card.Path(), {CSaveImporter::OVERWRITE_YES});
	EXPECT_EQ("", result.error);
	EXPECT_EQ(1U, result.asked.size());
	std::map<std::string, std::string> expected = {
	    {"SAVE/", ""}, {"SAVE/new", std::string(3000, 'n')}, {"SAVE/old", "whole old file"}};
	EXPECT_EQ(expected, Tree(card.Path()));

	// Where nothing was, the short file is what there is.
	CTempDirectory empty;
	// The same dump on an empty card keeps the 1000 bytes it has.
	EXPECT_EQ("", Import(dump, empty.Path()).error);
	EXPECT_EQ(std::string(1000, 'o'), ReadFile(empty.Path() / "SAVE" / "old"));
}

TEST(SaveImporterTest, XportDumpImportsItsEntriesInsideTheArea)
{
	CTempDirectory card;
	// Entries here have no cluster fill: each header follows the previous data directly. A header
	// size of 82 means no extra bytes, while the default 100 puts 18 bytes before the data that
	// must be skipped. The data of "../evil" has to be skipped as well, or "SUB" would be misread.
	Bytes dump = Xps({{"BASLUS-1", true, ""},
	                  {"icon.sys", false, "PS2D...", 82},
	                  {"data", false, std::string(1500, 'd')},
	                  {"../evil", false, "x"},
	                  {"SUB", true, ""},
	                  {"deep", false, "z"}});
	// Bytes after the area are no entry.
	Bytes trailer = Xps({{"after", false, "no"}});
	dump.insert(dump.end(), trailer.begin(), trailer.end());
	IMPORT result = Import(dump, card.Path());
	EXPECT_EQ("", result.error);
	std::map<std::string, std::string> expected = {{"BASLUS-1/", ""},
	                                               {"BASLUS-1/icon.sys", "PS2D..."},
	                                               {"BASLUS-1/data", std::string(1500, 'd')},
	                                               {"BASLUS-1/SUB/", ""},
	                                               {"BASLUS-1/SUB/deep", "z"}};
	EXPECT_EQ(expected, Tree(card.Path()));
}

TEST(SaveImporterTest, XportHeaderShorterThanItsFixedFieldsIsInvalid)
{
	// The fixed fields take 2 + 64 + 4 * 4 = 82 bytes, so 81 is the largest invalid size. Xps
	// still writes all 82 bytes; only the length field is wrong.
	for(uint16_t headerSize : {0, 1, 81})
	{
		CTempDirectory card;
		Bytes dump = Xps({{"SAVE", true, ""}, {"a", false, "1"}, {"b", false, "2", headerSize}});
		EXPECT_EQ("Invalid X-Port save file.", Import(dump, card.Path()).error) << headerSize;
		// The entries before the invalid one stay on the card.
		EXPECT_EQ((std::map<std::string, std::string>{{"SAVE/", ""}, {"SAVE/a", "1"}}), Tree(card.Path()));
	}
	CTempDirectory card;
	Bytes wrongSignature = Xps({{"SAVE", true, ""}});
	// Index 8 is the "k" of the signature, after its four-byte length. The length 13 is intact,
	// and the error is the X-Port one, not that of an unknown format.
	wrongSignature[8] = 'x';
	EXPECT_EQ("Invalid X-Port save file.", Import(wrongSignature, card.Path()).error);
}
