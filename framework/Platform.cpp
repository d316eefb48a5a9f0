/*
 * Puts host services behind common signatures, with the Windows or POSIX body chosen at compile
 * time by _WIN32. Executable memory and volume streams report failure by throwing; the file and
 * folder calls return false or a null FILE*. No state is kept between calls, but some belong
 * together: a block from AllocateExecutableMemory goes back to FreeExecutableMemory with its size,
 * and SyncFile precedes the RenameReplacing that puts a written file in place.
 */
#include "framework/Platform.h"
#include <cstdlib>
#include <new>
#include <string>

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include <shlobj.h>
#include "framework/win32/VolumeStream.h"
#else
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>
#endif

using namespace Framework;

void* Platform::AllocateExecutableMemory(size_t size)
{
#ifdef _WIN32
	void* memory = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
	if(memory == nullptr)
	{
		throw std::bad_alloc();
	}
#else
	void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	// mmap reports failure as MAP_FAILED, which is not a null pointer, so a null test would miss
	// it.
	if(memory == MAP_FAILED)
	{
		throw std::bad_alloc();
	}
#endif
	return memory;
}

// Pass the size that was allocated: munmap unmaps just that range, whereas VirtualFree with
// MEM_RELEASE demands 0 and frees the whole reservation. Null is ignored.
void Platform::FreeExecutableMemory(void* memory, size_t size)
{
	if(memory == nullptr)
	{
		return;
	}
#ifdef _WIN32
	VirtualFree(memory, 0, MEM_RELEASE);
#else
	munmap(memory, size);
#endif
}

bool Platform::GetShellFolderPath(int csidl, std::filesystem::path& path)
{
#ifdef _WIN32
	wchar_t buffer[MAX_PATH] = {};
	if(FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
	{
		return false;
	}
	path = buffer;
	return true;
#else
	// CSIDL_PERSONAL; no other shell folder exists here.
	if(csidl != 0x0005)
	{
		return false;
	}
	const char* documents = getenv("TARVEX_DOCUMENTS");
	// A variable that is set but empty counts as unset, here and for HOME below; otherwise an
	// empty HOME would give the relative path "Documents".
	if(documents != nullptr && documents[0] != 0)
	{
		path = documents;
		return true;
	}
	const char* home = getenv("HOME");
	if(home == nullptr || home[0] == 0)
	{
		return false;
	}
	path = std::filesystem::path(home) / "Documents";
	return true;
#endif
}

FILE* Platform::OpenFile(const std::filesystem::path& path, const char* mode)
{
#ifdef _WIN32
	std::wstring wideMode;
	for(const char* c = mode; *c != 0; c++)
	{
		wideMode += static_cast<wchar_t>(*c);
	}
	return _wfopen(path.c_str(), wideMode.c_str());
#else
	return fopen(path.c_str(), mode);
#endif
}

bool Platform::SyncFile(FILE* file)
{
	// The C library's buffer must be emptied first, because the system call below only reaches
	// data already handed to the system.
	if(fflush(file) != 0)
	{
		return false;
	}
#ifdef _WIN32
	return _commit(_fileno(file)) == 0;
#else
	return fsync(fileno(file)) == 0;
#endif
}

bool Platform::RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
#ifdef _WIN32
	// Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists, unlike POSIX
	// rename. Neither branch copies between volumes, so both names must be on the same one.
	return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
	return rename(from.c_str(), to.c_str()) == 0;
#endif
}

#ifdef _WIN32
namespace
{
	// FILETIME counts 100 ns from 1601-01-01.
	const int64_t FILETIME_UNIX_EPOCH = 116444736000000000LL;
	const int64_t FILETIME_UNITS_PER_SECOND = 10000000;
}
#endif

bool Platform::GetLastWriteTime(const std::filesystem::path& path, int64_t& seconds)
{
#ifdef _WIN32
	// Folders too, which the C runtime's stat and utime can't open.
	WIN32_FILE_ATTRIBUTE_DATA data = {};
	if(!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
	{
		return false;
	}
	int64_t time =
	    (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
	int64_t sinceEpoch = time - FILETIME_UNIX_EPOCH;
	seconds = sinceEpoch / FILETIME_UNITS_PER_SECOND;
	// Division truncates toward zero, so times before 1970 need rounding down: -15000000 units
	// (-1.5 s) divide to -1 and become -2.
	if(sinceEpoch % FILETIME_UNITS_PER_SECOND < 0)
	{
		seconds--;
	}
	return true;
#else
	struct stat status = {};
	if(stat(path.c_str(), &status) != 0)
	{
		return false;
	}
	seconds = static_cast<int64_t>(status.st_mtime);
	return true;
#endif
}

bool Platform::SetLastWriteTime(const std::filesystem::path& path, int64_t seconds)
{
#ifdef _WIN32
	// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. OPEN_EXISTING makes a
	// missing path fail rather than create a file.
	HANDLE file =
	    CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if(file == INVALID_HANDLE_VALUE)
	{
		return false;
	}
	int64_t time = seconds * FILETIME_UNITS_PER_SECOND + FILETIME_UNIX_EPOCH;
	FILETIME fileTime = {static_cast<DWORD>(time), static_cast<DWORD>(static_cast<uint64_t>(time) >> 32)};
	// The creation time is left alone; last access and last write both get the new value, as in
	// the utime branch.
	bool set = SetFileTime(file, nullptr, &fileTime, &fileTime) != FALSE;
	CloseHandle(file);
	return set;
#else
	struct utimbuf times = {static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
	return utime(path.c_str(), &times) == 0;
#endif
}

std::unique_ptr<CStream> Platform::OpenVolumeStream(char driveLetter)
{
#ifdef _WIN32
	return std::make_unique<Win32::CVolumeStream>(driveLetter);
#else
	(void)driveLetter;
	throw std::runtime_error("Drives are read by their letter on Windows only.");
#endif
}

#ifdef _WIN32
void Platform::DispatchThreadMessages()
{
	MSG message;
	while(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
	{
		if(message.message == WM_QUIT)
		{
			// Leaving the loop right after reposting matters: another PeekMessageW would fetch the
			// same WM_QUIT again, without end.
			PostQuitMessage(static_cast<int>(message.wParam));
			break;
		}
		TranslateMessage(&message);
		DispatchMessageW(&message);
	}
}
#endif
