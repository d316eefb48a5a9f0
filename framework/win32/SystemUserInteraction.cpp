#include "framework/win32/SystemUserInteraction.h"
#include <shellapi.h>
#include <shlobj.h>
#include <cwctype>
#include <vector>
#include "framework/win32/InputBox.h"

using namespace Framework::Win32;

namespace
{
	int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data)
	{
		if(message == BFFM_INITIALIZED && data)
		{
			SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
		}
		return 0;
	}

	// The shell takes lists of paths, each ended by a null and the list by
	// a second one.
	std::vector<wchar_t> MakePathList(const std::wstring& path)
	{
		std::vector<wchar_t> list(path.begin(), path.end());
		list.push_back(L'\0');
		list.push_back(L'\0');
		return list;
	}

	bool IsPlainAbsolutePath(const std::wstring& path)
	{
		if(path.size() < 3 || path.find_first_of(L"*?") != std::wstring::npos)
		{
			return false;
		}
		// A bare drive root is never what a caller means to delete or move.
		const bool drive = iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/') &&
		                   path.find_first_not_of(L"\\/", 3) != std::wstring::npos;
		const bool unc = (path[0] == L'\\' && path[1] == L'\\');
		return drive || unc;
	}
}

int CSystemUserInteraction::ShowMessageBox(HWND owner, const std::wstring& text, const wchar_t* caption, UINT type)
{
	return MessageBoxW(owner, text.c_str(), caption, type);
}

bool CSystemUserInteraction::RunInputBox(CInputBox& inputBox, HWND parent)
{
	return inputBox.RunWindow(parent);
}

BOOL CSystemUserInteraction::ShowOpenFileDialog(OPENFILENAMEW& openFileName)
{
	return GetOpenFileNameW(&openFileName);
}

CUserInteraction::FOLDER_RESULT CSystemUserInteraction::BrowseForFolder(HWND owner, const std::wstring& title,
                                                                        const std::wstring& startFolder,
                                                                        std::wstring& chosenFolder)
{
	const HRESULT comResult = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
	BROWSEINFOW browseInfo = {};
	browseInfo.hwndOwner = owner;
	browseInfo.lpszTitle = title.c_str();
	browseInfo.ulFlags = BIF_RETURNONLYFSDIRS;
	browseInfo.lpfn = &BrowseCallback;
	browseInfo.lParam = startFolder.empty() ? 0 : reinterpret_cast<LPARAM>(startFolder.c_str());
	FOLDER_RESULT result = FOLDER_RESULT::CANCELLED;
	LPITEMIDLIST item = SHBrowseForFolderW(&browseInfo);
	if(item)
	{
		wchar_t path[MAX_PATH] = {};
		if(SHGetPathFromIDListW(item, path))
		{
			chosenFolder = path;
			result = FOLDER_RESULT::CHOSEN;
		}
		else
		{
			result = FOLDER_RESULT::INVALID_PATH;
		}
		CoTaskMemFree(item);
	}
	if(SUCCEEDED(comResult))
	{
		CoUninitialize();
	}
	return result;
}

int CSystemUserInteraction::ShellFileOperation(HWND owner, UINT operation, const std::wstring& from,
                                               const std::wstring& to, FILEOP_FLAGS flags)
{
	// The shell reads wildcards and resolves relative paths against the
	// current folder: a damaged or crafted name must not widen what is
	// deleted or moved.
	if(!IsPlainAbsolutePath(from) || (!to.empty() && !IsPlainAbsolutePath(to)))
	{
		return ERROR_INVALID_PARAMETER;
	}
	auto fromList = MakePathList(from);
	auto toList = MakePathList(to);
	SHFILEOPSTRUCTW fileOperation = {};
	fileOperation.hwnd = owner;
	fileOperation.wFunc = operation;
	fileOperation.pFrom = fromList.data();
	fileOperation.pTo = to.empty() ? nullptr : toList.data();
	fileOperation.fFlags = flags;
	return SHFileOperationW(&fileOperation);
}

bool CSystemUserInteraction::ShellOpen(HWND owner, const std::wstring& path, int show)
{
	// Only folders: "open" on a file would run it when it is a program.
	const DWORD attributes = GetFileAttributesW(path.c_str());
	if(attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
	{
		return false;
	}
	const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, show));
	return result > 32;
}

void CSystemUserInteraction::Beep(UINT type)
{
	MessageBeep(type);
}
