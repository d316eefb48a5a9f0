/*
 * Shows the open-file dialog through CUserInteraction and puts the current folder back afterwards,
 * as the dialog may change it.
 */
#include "framework/win32/OpenFileDialog.h"
#include <vector>
#include "framework/win32/UserInteraction.h"

using namespace Framework::Win32;

namespace
{
	const DWORD OPENFILENAME_SIZE = 88;
	static_assert(sizeof(OPENFILENAMEW) == OPENFILENAME_SIZE, "OPENFILENAMEW is 88 bytes in a 32-bit program");
}

COpenFileDialog::COpenFileDialog()
{
	ZeroMemory(&m_OFN, sizeof(m_OFN));
	m_OFN.lStructSize = OPENFILENAME_SIZE;
	// The chosen path is written into this object's own buffer.
	m_OFN.lpstrFile = m_sFile;
	m_OFN.nMaxFile = MAX_FILE;
	m_sFile[0] = L'\0';
}

int COpenFileDialog::ShowOpenDialog(HWND owner)
{
	// Any length: a current folder longer than MAX_PATH is restored too.
	std::vector<wchar_t> folder(GetCurrentDirectoryW(0, nullptr) + 1);
	const DWORD folderLength = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
	m_OFN.hwndOwner = owner;
	const BOOL result = CUserInteraction::GetInstance().ShowOpenFileDialog(m_OFN);
	// On success the length excludes the null, so it is below the buffer size; otherwise the
	// folder wasn't read and isn't restored.
	if(folderLength != 0 && folderLength < folder.size())
	{
		SetCurrentDirectoryW(folder.data());
	}
	return result;
}
