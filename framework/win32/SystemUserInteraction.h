/*
 * Holds no state, so a temporary instance works as well as the shared one. Most requests go
 * straight to the system, but paths for file operations and opening are checked first.
 */
#pragma once

#include "framework/win32/UserInteraction.h"

namespace Framework
{
	namespace Win32
	{
		// The real thing: the system's dialogs and shell.
		class CSystemUserInteraction : public CUserInteraction
		{
		public:
			int ShowMessageBox(HWND owner, const std::wstring& text, const wchar_t* caption, UINT type) override;
			bool RunInputBox(CInputBox& inputBox, HWND parent) override;
			BOOL ShowOpenFileDialog(OPENFILENAMEW& openFileName) override;
			FOLDER_RESULT BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& startFolder,
			                              std::wstring& chosenFolder) override;
			// Returns ERROR_INVALID_PARAMETER, without calling the shell, for wildcards, relative
			// paths and bare drive roots. An empty target is passed as null, as for a delete.
			int ShellFileOperation(HWND owner, UINT operation, const std::wstring& from, const std::wstring& to,
			                       FILEOP_FLAGS flags) override;
			// False for a file or a missing path.
			bool ShellOpen(HWND owner, const std::wstring& path, int show) override;
			void Beep(UINT type) override;
		};
	}
}
