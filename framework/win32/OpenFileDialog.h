#pragma once

#include <windows.h>
#include <commdlg.h>

namespace Framework
{
	namespace Win32
	{
		// The system's file chooser. Callers fill m_OFN (filter, title, flags)
		// directly; the chosen path lands in m_sFile.
		class COpenFileDialog
		{
		public:
			enum : unsigned int
			{
				MAX_FILE = MAX_PATH,
			};

			COpenFileDialog();
			COpenFileDialog(const COpenFileDialog&) = delete;
			COpenFileDialog& operator=(const COpenFileDialog&) = delete;

			// Nonzero when a file was chosen. The process's current folder is
			// the same afterwards, wherever the user browsed.
			int ShowOpenDialog(HWND owner);

			OPENFILENAMEW m_OFN;
			wchar_t m_sFile[MAX_FILE];
		};
	}
}
