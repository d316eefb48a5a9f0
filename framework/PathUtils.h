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
}
