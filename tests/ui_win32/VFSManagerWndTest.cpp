/*
 * Drives the device list window and the cdrom0 binding window with window messages, while a
 * scripted user answers the prompts and fake drives replace the hardware. Values go from the
 * preferences into a manager when it is opened, are changed in its rows by double clicks, and go
 * back to the preferences only on OK. Each test has its own config file in a temporary folder.
 * Answers and actors must be set up before the click that needs them, since a click returns only
 * when it has been handled.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "framework/Config.h"
#include "framework/win32/ScriptedUserInteraction.h"
#include "ps2/PS2VM_Preferences.h"
#include "tests/TestSupport.h"
#include "tests/framework/win32/TestWindow.h"
#include "ui_win32/CdromSelectionWnd.h"
#include "ui_win32/VFSManagerWnd.h"

using Framework::CConfig;
using Framework::Win32::CScriptedUserInteraction;
using FOLDER_RESULT = Framework::Win32::CUserInteraction::FOLDER_RESULT;

namespace
{
	// Two CD drives, D: with a descriptor naming it and F: that can't be
	// opened, beside a hard disk C:.
	class CScriptedDrives : public CDriveEnumerator
	{
	public:
		uint32_t GetLogicalDriveMask() override
		{
			// Bit n stands for the letter n places after A, so bits 2, 3 and 5 are C:, D: and F:.
			// The same numbers come back as the item data of the drive list.
			return (1U << 2) | (1U << 3) | (1U << 5);
		}
		bool IsCdromDrive(char letter) override
		{
			return letter != 'C';
		}
		bool QueryStorageDescriptor(char letter, uint8_t* buffer, size_t size, size_t& returned) override
		{
			// F: fails here although it is a CD drive, which gives the list a drive it can't name.
			// The size check keeps the 64 bytes written below inside the buffer.
			if(letter != 'D' || size < 64)
			{
				return false;
			}
			memset(buffer, 0, 64);
			// Bytes 12 and 16 start the vendor and product offsets of a STORAGE_DEVICE_DESCRIPTOR.
			// One byte is enough for 40 and 48, as the fields are little endian and the rest was
			// zeroed.
			buffer[12] = 40;
			buffer[16] = 48;
			memcpy(buffer + 40, "VENDOR", 7);
			memcpy(buffer + 48, "MODEL", 6);
			returned = 64;
			return true;
		}
	};

	class CNoDrives : public CDriveEnumerator
	{
	public:
		uint32_t GetLogicalDriveMask() override
		{
			return 0;
		}
		bool IsCdromDrive(char) override
		{
			return false;
		}
		bool QueryStorageDescriptor(char, uint8_t*, size_t, size_t&) override
		{
			return false;
		}
	};

	class VFSManagerWndTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			OpenConfig();
		}

		// Also called in the middle of a test, to load the file again once the first config has
		// been destroyed.
		void OpenConfig()
		{
			m_config = std::make_unique<CConfig>(ConfigPath());
			for(const char* name :
			    {PREF_PS2_MC0_DIRECTORY, PREF_PS2_MC1_DIRECTORY, PREF_PS2_HOST_DIRECTORY, PREF_PS2_CDROM0_PATH})
			{
				m_config->DeclareStringPreference(name, "");
			}
		}

		std::filesystem::path ConfigPath() const
		{
			return m_folder.Path() / "Config.xml";
		}

		void Set(const char* name, const std::string& value)
		{
			m_config->FindStringPreference(name)->SetValue(value.c_str());
		}
		std::string Get(const char* name)
		{
			return m_config->FindStringPreference(name)->GetValue();
		}

		std::unique_ptr<CVFSManagerWnd> OpenManager()
		{
			return std::make_unique<CVFSManagerWnd>(m_parent, *m_config, &m_drives);
		}

		static void Click(HWND button)
		{
			// SendMessageW returns after the button and its parent have handled the click, so a
			// test can check the outcome on the next line.
			SendMessageW(button, BM_CLICK, 0, 0);
		}

		// A double click on the row of the device.
		static void DoubleClick(CVFSManagerWnd& manager, const wchar_t* device)
		{
			auto& list = manager.GetDeviceList();
			for(int row = 0; row < list.GetItemCount(); row++)
			{
				if(list.GetItemText(row, 0) == device)
				{
					list.SetSelection(row);
				}
			}
			// The notification carries no row, so the row has to be selected first. A name that
			// matches none leaves the earlier selection in force.
			NMHDR header = {list.m_hWnd, 0, static_cast<UINT>(NM_DBLCLK)};
			SendMessageW(manager, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
		}

		static std::wstring Row(CVFSManagerWnd& manager, int row)
		{
			auto& list = manager.GetDeviceList();
			return list.GetItemText(row, 0) + L"|" + list.GetItemText(row, 1) + L"|" + list.GetItemText(row, 2);
		}

		// Plays the user in the cdrom0 binding window while it runs.
		static void InSelectionWindow(const std::function<void(CCdromSelectionWnd&)>& action,
		                              std::unique_ptr<TestSupport::CUserActor>& actor)
		{
			// Must be made before the double click, which doesn't return until the binding window
			// is closed. The action is captured by copy because the caller's lambda is a temporary
			// that is gone by then. The caller keeps the actor and asks it afterwards whether it
			// ran.
			actor = std::make_unique<TestSupport::CUserActor>(L"CdromSelectionWnd",
			                                                  [action](HWND window)
			                                                  {
				                                                  auto selection = dynamic_cast<CCdromSelectionWnd*>(
				                                                      Framework::Win32::CWindow::GetClassPtr(window));
				                                                  // ASSERT_NE can't be used in a lambda that returns a
				                                                  // value, so the failure is recorded here and the
				                                                  // check below avoids the call.
				                                                  EXPECT_NE(nullptr, selection);
				                                                  if(selection)
				                                                  {
					                                                  action(*selection);
				                                                  }
				                                                  return true;
			                                                  });
		}

		static std::wstring WindowText(HWND window)
		{
			wchar_t text[512] = {};
			GetWindowTextW(window, text, 512);
			return text;
		}

		// Members are destroyed from the bottom up, so the config goes first, while the folder of
		// its file still exists.
		TestSupport::CTempDirectory m_folder;
		TestSupport::CTestWindow m_parent;
		CScriptedDrives m_drives;
		std::unique_ptr<CConfig> m_config;
	};
}

TEST_F(VFSManagerWndTest, RowsShowTheFourDevicesSortedByName)
{
	Set(PREF_PS2_MC0_DIRECTORY, "C:\\cards\\0");
	Set(PREF_PS2_HOST_DIRECTORY, "C:\\host");
	auto manager = OpenManager();
	EXPECT_EQ(L"Virtual File System Manager", manager->GetText());
	ASSERT_EQ(4, manager->GetDeviceList().GetItemCount());
	EXPECT_EQ(L"cdrom0|Disk Image|(None)", Row(*manager, 0));
	EXPECT_EQ(L"host|Directory|C:\\host", Row(*manager, 1));
	EXPECT_EQ(L"mc0|Directory|C:\\cards\\0", Row(*manager, 2));
	EXPECT_EQ(L"mc1|Directory|", Row(*manager, 3));
	EXPECT_EQ(CVFSManagerWnd::DEVICE_CDROM0, manager->GetDeviceList().GetItemData(0));
	EXPECT_EQ(CVFSManagerWnd::DEVICE_MC1, manager->GetDeviceList().GetItemData(3));
}

TEST_F(VFSManagerWndTest, CdromValuesShowTheirKindAndPhysicalDrivesSaveUpperCase)
{
	const struct
	{
		const char* value;
		const wchar_t* row;
		const char* saved;
	} cases[] = {
	    {"\\\\.\\e:", L"cdrom0|Physical Device|E:\\", "\\\\.\\E:"},
	    {"", L"cdrom0|Disk Image|(None)", ""},
	    {"C:\\a.b", L"cdrom0|Disk Image|C:\\a.b", "C:\\a.b"},
	};
	for(const auto& item : cases)
	{
		Set(PREF_PS2_CDROM0_PATH, item.value);
		auto manager = OpenManager();
		EXPECT_EQ(item.row, Row(*manager, 0)) << item.value;
		Click(manager->GetOkButton());
		EXPECT_EQ(item.saved, Get(PREF_PS2_CDROM0_PATH));
	}
}

TEST_F(VFSManagerWndTest, FolderChoiceIsKeptOnlyByOk)
{
	Set(PREF_PS2_MC0_DIRECTORY, "C:\\old");
	// Never passed to the manager, yet it answers and records the manager's prompts, so it has to
	// be alive whenever one can come up.
	CScriptedUserInteraction user;
	{
		auto manager = OpenManager();
		user.AnswerFolder(FOLDER_RESULT::CHOSEN, L"C:\\new");
		DoubleClick(*manager, L"mc0");
		// The choice lives in the manager until OK, so the row shows it although the preference is
		// still C:\old after Cancel.
		EXPECT_EQ(L"mc0|Directory|C:\\new", Row(*manager, 2));
		Click(manager->GetCancelButton());
		EXPECT_EQ("C:\\old", Get(PREF_PS2_MC0_DIRECTORY));
	}
	ASSERT_EQ(1U, user.GetFolderBrowses().size());
	EXPECT_EQ(L"Select new folder for device", user.GetFolderBrowses()[0].title);
	EXPECT_EQ(L"C:\\old", user.GetFolderBrowses()[0].startFolder);

	// OK writes all four, in key order.
	Set(PREF_PS2_CDROM0_PATH, "\\\\.\\d:");
	// A new manager starts from the preferences again, so the cancelled C:\new is gone and mc0 is
	// saved as C:\old.
	auto manager = OpenManager();
	user.AnswerFolder(FOLDER_RESULT::CHOSEN, L"C:\\one");
	DoubleClick(*manager, L"mc1");
	user.AnswerFolder(FOLDER_RESULT::CHOSEN, L"C:\\two");
	DoubleClick(*manager, L"host");
	Click(manager->GetOkButton());
	EXPECT_FALSE(manager->IsWindow());
	EXPECT_TRUE(IsWindowEnabled(m_parent));
	EXPECT_EQ("C:\\old", Get(PREF_PS2_MC0_DIRECTORY));
	EXPECT_EQ("C:\\one", Get(PREF_PS2_MC1_DIRECTORY));
	EXPECT_EQ("C:\\two", Get(PREF_PS2_HOST_DIRECTORY));
	EXPECT_EQ("\\\\.\\D:", Get(PREF_PS2_CDROM0_PATH));
}

TEST_F(VFSManagerWndTest, CancelledOrInvalidFolderChangesNothing)
{
	Set(PREF_PS2_HOST_DIRECTORY, "C:\\host");
	CScriptedUserInteraction user;
	auto manager = OpenManager();
	user.AnswerFolder(FOLDER_RESULT::CANCELLED);
	DoubleClick(*manager, L"host");
	user.AnswerFolder(FOLDER_RESULT::INVALID_PATH);
	DoubleClick(*manager, L"host");
	EXPECT_EQ(L"host|Directory|C:\\host", Row(*manager, 1));
	// Two browses but one box: cancelling is silent, an invalid path is reported.
	ASSERT_EQ(1U, user.GetMessageBoxes().size());
	EXPECT_EQ(L"Invalid directory.", user.GetMessageBoxes()[0].text);
	EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), user.GetMessageBoxes()[0].type & MB_ICONMASK);
	Click(manager->GetOkButton());
	EXPECT_EQ("C:\\host", Get(PREF_PS2_HOST_DIRECTORY));
}

TEST_F(VFSManagerWndTest, NonAsciiFolderRoundTripsThroughTheFileAsUtf8)
{
	// "C:\Spiele\Käse" with U+00E4, and a CJK folder name U+30C6 U+30B9 U+30C8.
	const std::wstring folder = L"C:\\Spiele\\K\u00E4se\\\u30C6\u30B9\u30C8";
	// U+00E4 becomes C3 A4 and U+30C6 becomes E3 83 86. A \x escape runs on while hex digits
	// follow, so the s after \xA4 is what ends it.
	const std::string utf8 = "C:\\Spiele\\K\xC3\xA4se\\\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
	{
		CScriptedUserInteraction user;
		auto manager = OpenManager();
		user.AnswerFolder(FOLDER_RESULT::CHOSEN, folder);
		DoubleClick(*manager, L"mc0");
		Click(manager->GetOkButton());
	}
	EXPECT_EQ(utf8, Get(PREF_PS2_MC0_DIRECTORY));
	// The config is destroyed before the file is read and a new one opened after, so the last
	// check sees what the file holds and not a value left in memory.
	m_config.reset();
	EXPECT_NE(std::string::npos, TestSupport::ReadFile(ConfigPath()).find("Value=\"" + utf8 + "\""));
	OpenConfig();
	auto manager = OpenManager();
	EXPECT_EQ(L"mc0|Directory|" + folder, Row(*manager, 2));
}

TEST_F(VFSManagerWndTest, SelectionWindowListsTheCdDrives)
{
	CCdromSelectionWnd selection(m_parent, nullptr, &m_drives);
	EXPECT_EQ(L"Modify cdrom0 Binding", selection.GetText());
	HWND list = selection.GetDriveList();
	// C: is left out as it isn't a CD drive. List positions and drive numbers differ: entry 0 is
	// drive 3, entry 1 is drive 5.
	ASSERT_EQ(2, SendMessageW(list, CB_GETCOUNT, 0, 0));
	wchar_t text[256] = {};
	// CB_GETLBTEXT isn't told the buffer's size, so the buffer must be large enough for the
	// longest row.
	SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
	EXPECT_STREQ(L"D:\\ - VENDOR MODEL", text);
	EXPECT_EQ(3, SendMessageW(list, CB_GETITEMDATA, 0, 0));
	SendMessageW(list, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
	EXPECT_STREQ(L"F:\\ - (Unknown device)", text);
	EXPECT_EQ(5, SendMessageW(list, CB_GETITEMDATA, 1, 0));
	// An image without a path: the image controls are on, the drives off.
	EXPECT_EQ(BST_CHECKED, SendMessageW(selection.GetImageRadio(), BM_GETCHECK, 0, 0));
	EXPECT_EQ(BST_UNCHECKED, SendMessageW(selection.GetDeviceRadio(), BM_GETCHECK, 0, 0));
	EXPECT_TRUE(IsWindowEnabled(selection.GetBrowseButton()));
	EXPECT_FALSE(IsWindowEnabled(list));
}

TEST_F(VFSManagerWndTest, OkWithoutAnImageIsRefusedAndTheWindowStays)
{
	CScriptedUserInteraction user;
	CCdromSelectionWnd selection(m_parent, nullptr, &m_drives);
	Click(selection.GetOkButton());
	EXPECT_TRUE(selection.IsWindow());
	EXPECT_FALSE(selection.WasAccepted());
	ASSERT_EQ(1U, user.GetMessageBoxes().size());
	EXPECT_EQ(L"Please select a disk image to bind with this device.", user.GetMessageBoxes()[0].text);
	EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), user.GetMessageBoxes()[0].type & MB_ICONMASK);

	user.AnswerOpenFile(std::wstring(L"C:\\discs\\game.iso"));
	Click(selection.GetBrowseButton());
	ASSERT_EQ(1U, user.GetOpenFiles().size());
	// Needs an explicit length in the comparison, since a string built from the pointer alone
	// would end after "All supported types". The 1 taken off there is the literal's own closing
	// NUL.
	const wchar_t filter[] = L"All supported types\0*.iso;*.bin;*.isz\0"
	                         L"ISO9660 Disk Images (*.iso; *.bin)\0*.iso;*.bin\0"
	                         L"UltraISO Compressed Disk Images (*.isz)\0*.isz\0"
	                         L"All files (*.*)\0*.*\0";
	// The pairs, each text ending in its NUL (the final one ends the list).
	EXPECT_EQ(std::wstring(filter, sizeof(filter) / sizeof(wchar_t) - 1), user.GetOpenFiles()[0].filter);
	EXPECT_EQ(L"C:\\discs\\game.iso", WindowText(selection.GetPathEdit()));
	Click(selection.GetOkButton());
	EXPECT_TRUE(selection.WasAccepted());
	EXPECT_FALSE(selection.IsWindow());
	EXPECT_EQ(CCdrom0Binding::KIND_IMAGE, selection.GetBindingInfo().kind);
	EXPECT_EQ("C:\\discs\\game.iso", selection.GetBindingInfo().imagePath);
}

TEST_F(VFSManagerWndTest, PhysicalDriveWithoutADriveIsRefused)
{
	CScriptedUserInteraction user;
	CNoDrives noDrives;
	CCdromSelectionWnd selection(m_parent, nullptr, &noDrives);
	Click(selection.GetDeviceRadio());
	// -1 means that no drive is chosen, which OK must not accept.
	EXPECT_EQ(-1, selection.GetBindingInfo().driveIndex);
	Click(selection.GetOkButton());
	EXPECT_TRUE(selection.IsWindow());
	EXPECT_FALSE(selection.WasAccepted());
	// The refusal is a beep here, where a missing image brings up a message box.
	EXPECT_EQ(1U, user.GetBeeps().size());
}

TEST_F(VFSManagerWndTest, ChoosingADriveInTheBindingWindowBindsIt)
{
	Set(PREF_PS2_CDROM0_PATH, "C:\\old.iso");
	auto manager = OpenManager();
	std::unique_ptr<TestSupport::CUserActor> actor;
	InSelectionWindow(
	    [](CCdromSelectionWnd& selection)
	    {
		    EXPECT_EQ(L"C:\\old.iso", WindowText(selection.GetPathEdit()));
		    Click(selection.GetDeviceRadio());
		    EXPECT_TRUE(IsWindowEnabled(selection.GetDriveList()));
		    EXPECT_FALSE(IsWindowEnabled(selection.GetBrowseButton()));
		    // The second drive, F:, as the user picks it.
		    SendMessageW(selection.GetDriveList(), CB_SETCURSEL, 1, 0);
		    // CB_SETCURSEL doesn't notify the parent, unlike a choice by the user, so
		    // CBN_SELCHANGE is sent by hand. Without it the window wouldn't hear of the new
		    // selection.
		    SendMessageW(selection, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
		                 reinterpret_cast<LPARAM>(selection.GetDriveList()));
		    Click(selection.GetOkButton());
	    },
	    actor);
	DoubleClick(*manager, L"cdrom0");
	EXPECT_TRUE(actor->IsDone());
	EXPECT_EQ(L"cdrom0|Physical Device|F:\\", Row(*manager, 0));
	// Not stored before OK.
	EXPECT_EQ("C:\\old.iso", Get(PREF_PS2_CDROM0_PATH));
	Click(manager->GetOkButton());
	EXPECT_EQ("\\\\.\\F:", Get(PREF_PS2_CDROM0_PATH));
}

TEST_F(VFSManagerWndTest, CancelInTheBindingWindowKeepsTheBinding)
{
	Set(PREF_PS2_CDROM0_PATH, "\\\\.\\D:");
	auto manager = OpenManager();
	std::unique_ptr<TestSupport::CUserActor> actor;
	InSelectionWindow(
	    [](CCdromSelectionWnd& selection)
	    {
		    // The bound drive is the one selected.
		    EXPECT_EQ(BST_CHECKED, SendMessageW(selection.GetDeviceRadio(), BM_GETCHECK, 0, 0));
		    EXPECT_EQ(0, SendMessageW(selection.GetDriveList(), CB_GETCURSEL, 0, 0));
		    // Switches to an image first, so that Cancel has a change to throw away.
		    Click(selection.GetImageRadio());
		    Click(selection.GetCancelButton());
	    },
	    actor);
	DoubleClick(*manager, L"cdrom0");
	// The row would look the same if the window had never opened, so this shows that the steps
	// above ran.
	EXPECT_TRUE(actor->IsDone());
	EXPECT_EQ(L"cdrom0|Physical Device|D:\\", Row(*manager, 0));
}
