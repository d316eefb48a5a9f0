#pragma once

#include <windows.h>
#include <commdlg.h>
#include <string>

namespace Framework
{
	namespace Win32
	{
		class CInputBox;

		// Everything that waits for the user or hands work to another program
		// goes through here: message boxes, prompts, file and folder choosers,
		// the shell's file operations and "open", beeps. The program uses the
		// system's own (CSystemUserInteraction); tests put a stand-in in its
		// place to answer for the user and see what was asked.
		class CUserInteraction
		{
		public:
			enum class FOLDER_RESULT
			{
				CANCELLED,
				CHOSEN,
				// A choice the shell cannot turn into a file-system path.
				INVALID_PATH,
			};

			virtual ~CUserInteraction() = default;

			// The current one (the system's, unless a test installed another).
			static CUserInteraction& GetInstance();
			// Installs one (null restores the system's); returns the previous.
			static CUserInteraction* SetInstance(CUserInteraction* instance);

			// caption null: the system's default caption. Returns the button
			// id (IDOK, IDYES, ...).
			virtual int ShowMessageBox(HWND owner, const std::wstring& text, const wchar_t* caption, UINT type) = 0;
			// Runs the input box's prompt; true when the user accepted (the
			// answer is then in the box).
			virtual bool RunInputBox(CInputBox& inputBox, HWND parent) = 0;
			// GetOpenFileNameW: nonzero when a file was chosen (into the
			// structure's file buffer).
			virtual BOOL ShowOpenFileDialog(OPENFILENAMEW& openFileName) = 0;
			// The shell's folder browser (file-system folders only), starting
			// at startFolder when it is not empty.
			virtual FOLDER_RESULT BrowseForFolder(HWND owner, const std::wstring& title,
			                                      const std::wstring& startFolder, std::wstring& chosenFolder) = 0;
			// SHFileOperationW on one path (FO_DELETE, FO_COPY, ...); returns
			// its result, 0 for success.
			virtual int ShellFileOperation(HWND owner, UINT operation, const std::wstring& from, const std::wstring& to,
			                               FILEOP_FLAGS flags) = 0;
			// The shell's "open" verb; true when the shell took it.
			virtual bool ShellOpen(HWND owner, const std::wstring& path, int show) = 0;
			// MessageBeep; 0xFFFFFFFF is the simple beep.
			virtual void Beep(UINT type) = 0;
		};
	}
}
