/*
 * Checks how a save folder and a whole card folder are read, using real files in a temporary
 * directory. MakeSave puts built icon.sys bytes on disk, a CSave is constructed from that folder,
 * and its getters are compared with what was written; a refused icon.sys shows as an exception,
 * whose text ExceptionOf returns. The card tests go through CMemoryCard, where ScanSaves has to
 * run before there are saves to count, and where a failure is printed to standard output instead
 * of reaching the caller.
 */
#include <gtest/gtest.h>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include "SaveFixtures.h"
#include "framework/Platform.h"
#include "tests/TestSupport.h"
#include "ui_win32/saves/MemoryCard.h"
#include "ui_win32/saves/Save.h"

using namespace SaveFixtures;
using TestSupport::CTempDirectory;
using TestSupport::WriteFile;

namespace
{
	// Returns the save's folder, which is what CSave takes. An existing folder is accepted, so a
	// loop may use the same id again.
	std::filesystem::path MakeSave(const std::filesystem::path& card, const std::string& id, const Bytes& iconSys)
	{
		std::filesystem::path folder = card / id;
		std::filesystem::create_directories(folder);
		WriteFile(folder / "icon.sys", TextOf(iconSys));
		return folder;
	}

	// A missing throw yields a text that no expected message equals, so the comparison fails and
	// shows the reason.
	std::string ExceptionOf(const std::function<void()>& action)
	{
		try
		{
			action();
		}
		catch(const std::exception& exception)
		{
			return exception.what();
		}
		return "(no exception)";
	}
}

TEST(SaveTest, TitleFillingItsWholeFieldDecodesWhole)
{
	// 34 two-byte characters and no NUL: fullwidth A-Z (0x8260-0x8279 are
	// U+FF21-U+FF3A) and fullwidth 0-7 (0x824F-0x8256 are U+FF10-U+FF17).
	std::string title;
	std::wstring expected;
	for(int i = 0; i < 26; i++)
	{
		title += "\x82";
		title += static_cast<char>(0x60 + i);
		expected += static_cast<wchar_t>(0xFF21 + i);
	}
	for(int i = 0; i < 8; i++)
	{
		title += "\x82";
		title += static_cast<char>(0x4F + i);
		expected += static_cast<wchar_t>(0xFF10 + i);
	}
	// (26 + 8) * 2 bytes. A shorter title would leave room for a NUL, and the unterminated case
	// would go untested.
	ASSERT_EQ(68U, title.size());
	CTempDirectory card;
	// 52 is the byte offset of the first digit: 26 letters of two bytes each.
	CSave save(MakeSave(card.Path(), "BESLES-12345", IconSys(title, 52)));
	EXPECT_EQ(expected, save.GetName());
	EXPECT_EQ(52, save.GetSecondLineStartPosition());
}

TEST(SaveTest, TitleEndsAtItsFirstNul)
{
	// ASCII passes through, 0x82A0 is HIRAGANA A (U+3042), 0x8140 the
	// ideographic space (U+3000); what follows the NUL is not the title.
	CTempDirectory card;
	// The explicit length carries the NUL and a byte behind it into the string; built from the
	// literal alone, it would stop at the NUL.
	CSave save(MakeSave(card.Path(), "SAVE", IconSys(std::string("AB\x82\xA0\x81\x40z\0\x82\x60", 9), 0)));
	EXPECT_EQ(std::wstring(L"AB\x3042\x3000z"), save.GetName());
}

TEST(SaveTest, FolderGivesIdIconPathsSizeAndTime)
{
	CTempDirectory card;
	std::filesystem::path folder =
	    MakeSave(card.Path(), "BASLUS-20001", IconSys("T", 0, "list.ico", "copy.ico", "del.ico"));
	WriteFile(folder / "list.ico", std::string(1000, 'i'));
	WriteFile(folder / "data", std::string(70000, 'd'));
	// Neither counted nor entered.
	std::filesystem::create_directories(folder / "sub");
	WriteFile(folder / "sub" / "big", std::string(5000, 's'));
	// 2009-08-04 21:05:33 UTC.
	ASSERT_TRUE(Framework::Platform::SetLastWriteTime(folder / "icon.sys", 1249419933));

	CSave save(folder);
	EXPECT_EQ("BASLUS-20001", save.GetId());
	EXPECT_EQ(folder, save.GetPath());
	EXPECT_EQ(folder / "list.ico", save.GetNormalIconPath());
	EXPECT_EQ(folder / "copy.ico", save.GetCopyingIconPath());
	// copy.ico and del.ico were not written to disk: a usable name gives a path whether or not the
	// file exists.
	EXPECT_EQ(folder / "del.ico", save.GetDeletingIconPath());
	// icon.sys, list.ico and data make 71964 bytes; the 5000 in the subfolder are left out.
	EXPECT_EQ(964U + 1000U + 70000U, save.GetSize());
	// The time is that of icon.sys, not of the folder or the other files, which were written just
	// now.
	EXPECT_EQ(1249419933, save.GetLastModificationTime());
}

TEST(SaveTest, IconNamesStayInsideTheSaveFolder)
{
	// Parent references, both separators, reserved device names with and without an extension, a
	// trailing dot or space, which Windows drops, and a drive prefix.
	const char* const names[] = {"../icon.ico", "a/b.ico", "a\\b.ico", "CON", "nul.ico", "x.", "x ", "c:icon", ".."};
	CTempDirectory card;
	for(const char* name : names)
	{
		SCOPED_TRACE(name);
		// Construction still succeeds: a refused icon name costs the save that icon's path and
		// nothing else.
		CSave save(MakeSave(card.Path(), "S", IconSys("T", 0, name, name, name)));
		EXPECT_TRUE(save.GetNormalIconPath().empty());
		EXPECT_TRUE(save.GetCopyingIconPath().empty());
		EXPECT_TRUE(save.GetDeletingIconPath().empty());
	}
}

TEST(SaveTest, ShortIconSysReadsItsMissingFieldsAsEmpty)
{
	CTempDirectory card;
	// The two bytes of 0x0102 differ, so reading them in the wrong order would give 0x0201 and
	// fail.
	Bytes whole = IconSys("TITLE", 0x0102, "icon.ico");
	// Up to the middle of the title: the rest of it, and the icon names,
	// are empty.
	CSave save(MakeSave(card.Path(), "S", Bytes(whole.begin(), whole.begin() + 0xC3)));
	// The title starts at 0xC0, so a file of 0xC3 bytes holds three of its letters.
	EXPECT_EQ(L"TIT", save.GetName());
	EXPECT_EQ(0x0102, save.GetSecondLineStartPosition());
	EXPECT_TRUE(save.GetNormalIconPath().empty());

	// The four bytes of the magic alone are enough for the file to be accepted.
	CSave tiny(MakeSave(card.Path(), "T", Bytes(whole.begin(), whole.begin() + 4)));
	EXPECT_EQ(L"", tiny.GetName());
	EXPECT_EQ(0, tiny.GetSecondLineStartPosition());
}

TEST(SaveTest, InvalidIconSysIsRefused)
{
	CTempDirectory card;
	Bytes wrongMagic = IconSys("T", 0);
	wrongMagic[3] = 'X';
	// One wrong byte in the magic, a file shorter than the magic, and no folder at all: each gives
	// the same message.
	std::filesystem::path folders[] = {
	    MakeSave(card.Path(), "A", wrongMagic),
	    MakeSave(card.Path(), "B", BytesOf("PS2")),
	    card.Path() / "missing",
	};
	for(const auto& folder : folders)
	{
		SCOPED_TRACE(folder.string());
		EXPECT_EQ("Invalid 'icon.sys' file.", ExceptionOf([&]() { CSave save(folder); }));
	}
}

TEST(MemoryCardTest, ScanFindsTheFoldersWithAnIconSys)
{
	CTempDirectory card;
	MakeSave(card.Path(), "ONE", IconSys("1", 0));
	MakeSave(card.Path(), "TWO", IconSys("2", 0));
	std::filesystem::create_directories(card.Path() / "EMPTY");
	// An icon.sys lying directly in the card folder does not make the card itself a save.
	WriteFile(card.Path() / "icon.sys", TextOf(IconSys("file", 0)));

	CMemoryCard memoryCard(card.Path());
	EXPECT_EQ(0U, memoryCard.GetSaveCount());
	memoryCard.ScanSaves();
	ASSERT_EQ(2U, memoryCard.GetSaveCount());
	// Compared as a set because the order of a directory listing is unspecified.
	std::set<std::string> ids = {memoryCard.GetSaveByIndex(0)->GetId(), memoryCard.GetSaveByIndex(1)->GetId()};
	EXPECT_EQ((std::set<std::string>{"ONE", "TWO"}), ids);
	// Scanned again, not appended.
	memoryCard.ScanSaves();
	EXPECT_EQ(2U, memoryCard.GetSaveCount());
}

TEST(MemoryCardTest, InvalidIconSysEndsTheScanKeepingTheSavesBeforeIt)
{
	CTempDirectory card;
	for(const char* id : {"A", "B", "C", "D", "E"})
	{
		MakeSave(card.Path(), id, IconSys(id, 0));
	}
	WriteFile(card.Path() / "C" / "icon.sys", "BROKEN");
	// The listing's own order decides which saves come before the broken one.
	std::vector<std::string> before;
	// Relies on an unchanged folder being listed in the same order twice. If C comes first, no
	// saves are expected.
	for(const auto& entry : std::filesystem::directory_iterator(card.Path()))
	{
		if(entry.path().filename() == "C")
		{
			break;
		}
		before.push_back(entry.path().filename().string());
	}

	CMemoryCard memoryCard(card.Path());
	testing::internal::CaptureStdout();
	memoryCard.ScanSaves();
	std::string console = testing::internal::GetCapturedStdout();
	EXPECT_EQ("Exception caught in CMemoryCard::ScanSaves: Invalid 'icon.sys' file.\r\n", console);
	// Has to stop the test on a mismatch, as the loop below indexes up to this count.
	ASSERT_EQ(before.size(), memoryCard.GetSaveCount());
	for(size_t i = 0; i < before.size(); i++)
	{
		EXPECT_EQ(before[i], memoryCard.GetSaveByIndex(i)->GetId());
	}
}

TEST(MemoryCardTest, MissingCardFolderListsNothing)
{
	CTempDirectory scratch;
	CMemoryCard memoryCard(scratch.Path() / "mc0");
	testing::internal::CaptureStdout();
	memoryCard.ScanSaves();
	std::string console = testing::internal::GetCapturedStdout();
	EXPECT_EQ(0U, memoryCard.GetSaveCount());
	// Position 0 means the output starts with this text; what follows is the system's own wording,
	// which varies.
	EXPECT_EQ(0U, console.find("Exception caught in CMemoryCard::ScanSaves: ")) << console;
}
