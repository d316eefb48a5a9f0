#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include "framework/Stream.h"

namespace Framework
{
	// The few services of the host system that the portable core needs,
	// with one implementation for Windows and one for POSIX.
	namespace Platform
	{
		// Readable, writable and executable memory for generated code, from
		// the system's page allocator (never the heap). Throws std::bad_alloc.
		void* AllocateExecutableMemory(size_t size);
		void FreeExecutableMemory(void* memory, size_t size);

		// The current path of a shell folder (only CSIDL_PERSONAL, the user's
		// documents, is asked for). Windows asks the shell; elsewhere the
		// documents folder is $TARVEX_DOCUMENTS, else $HOME/Documents.
		// Returns false when the folder can't be determined.
		bool GetShellFolderPath(int csidl, std::filesystem::path& path);

		// fopen with a path of the host's own character type; mode is ASCII.
		FILE* OpenFile(const std::filesystem::path& path, const char* mode);

		// Pushes a written file's data to the disk, so that a rename that
		// follows can't leave an empty file behind after a power cut.
		bool SyncFile(FILE* file);

		// Renames from over to, replacing an existing file in one step.
		bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

		// The last write time of a file or folder in seconds since
		// 1970-01-01 UTC. (std::filesystem's clock has no portable epoch in
		// C++17.) False when the path can't be read.
		bool GetLastWriteTime(const std::filesystem::path& path, int64_t& seconds);
		bool SetLastWriteTime(const std::filesystem::path& path, int64_t seconds);

		// The raw volume of an optical drive, by its Windows drive letter,
		// read sector by sector. Other hosts name no drive by a letter:
		// there it throws std::runtime_error.
		std::unique_ptr<CStream> OpenVolumeStream(char driveLetter);

#ifdef _WIN32
		// Removes and dispatches every window message queued for the calling
		// thread. A WM_QUIT met on the way is posted again, so that the
		// thread's own message loop still sees it.
		void DispatchThreadMessages();
#endif
	}
}
