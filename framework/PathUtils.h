#pragma once

#include <filesystem>
#include <string>

#ifndef CSIDL_PERSONAL
// The shell folder id of the user's documents, token for token as the
// Windows headers define it, so that both may be included.
#define CSIDL_PERSONAL 0x0005
#endif

namespace Framework
{
	// The current path of a shell folder; throws "Couldn't get path from csidl.".
	std::filesystem::path GetPathFromCsidl(int csidl);
	std::filesystem::path GetDocumentsPath();

	// Paths are kept as UTF-8 text in preferences.
	std::filesystem::path PathFromUtf8(const std::string& text);
	std::string PathToUtf8(const std::filesystem::path& path);

	// Creates every missing level of path, from the first one down.
	// File-system failures throw std::filesystem::filesystem_error.
	void CreatePathDirectories(const std::filesystem::path& path);

	// Turns text taken from guest or file data into a file name that stays
	// inside the folder it is joined to, on Windows as on Linux: the part
	// after the last separator, with ':', the other characters Windows
	// refuses and control characters replaced by '_', trailing dots and
	// spaces dropped, a reserved device name (CON, NUL, COM1, ...) prefixed
	// with '_', and "_" for what is left empty ("", ".", "..").
	std::string MakeSafeFileName(const std::string& name);
	// Turns a path inside a folder, taken from guest data ("save/a.bin",
	// "/save/a.bin", "dir\\file"), into the relative host path of the same
	// file, or refuses it (false) when it could name anything outside the
	// folder or anything else on one of the two hosts: '/' and '\\' both
	// separate, "." and empty parts are dropped, and a "..", a part with ':'
	// (drive letters, streams) or a character Windows refuses, a reserved
	// device name, a part ending in a dot or space, a UNC prefix or nothing
	// left at all refuse the path.
	bool MakeSafeRelativePath(const std::string& path, std::filesystem::path& result);
}
