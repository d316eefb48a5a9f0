/*
 * Converts between paths and UTF-8 text, finds the documents folder, creates folder chains and
 * screens names before they reach the host. MakeSafeFileName repairs a name and returns a
 * non-empty one, while MakeSafeRelativePath refuses a doubtful path. Both use
 * IsReservedDeviceName, and the second builds its result through PathFromUtf8, so malformed UTF-8
 * leaves it as an exception, not as false.
 */
#include "framework/PathUtils.h"
#include <cctype>
#include <cstring>
#include <stdexcept>
#include "framework/Platform.h"
#include "framework/Utf8.h"

#ifdef _WIN32
#include <shlobj.h>
#endif

using namespace Framework;

std::filesystem::path Framework::GetPathFromCsidl(int csidl)
{
	std::filesystem::path path;
	if(!Platform::GetShellFolderPath(csidl, path))
	{
		throw std::runtime_error("Couldn't get path from csidl.");
	}
	return path;
}

std::filesystem::path Framework::GetDocumentsPath()
{
	return GetPathFromCsidl(CSIDL_PERSONAL);
}

std::filesystem::path Framework::PathFromUtf8(const std::string& text)
{
#ifdef _WIN32
	return std::filesystem::path(Utf8ToWide(text));
#else
	// Host paths are bytes here; check the text all the same, so that a
	// preference behaves alike in both builds.
	Utf8ToWide(text);
	return std::filesystem::path(text);
#endif
}

std::string Framework::PathToUtf8(const std::filesystem::path& path)
{
#ifdef _WIN32
	return WideToUtf8(path.native());
#else
	return path.native();
#endif
}

void Framework::CreatePathDirectories(const std::filesystem::path& path)
{
	// The root ("C:\\", "/", a share) is never created; stat can't even
	// test a bare drive name.
	std::filesystem::path prefix = path.root_path();
	// create_directory makes a single level, so parents must come first: for "/a/b/c" with "/a"
	// present, the loop passes "/a", then creates "/a/b" and "/a/b/c".
	for(const auto& element : path.relative_path())
	{
		prefix /= element;
		if(!std::filesystem::exists(prefix))
		{
			std::filesystem::create_directory(prefix);
		}
	}
}

namespace
{
	bool IsReservedDeviceName(const std::string& name)
	{
		// Windows ignores what follows the first dot ("NUL.txt" is NUL).
		std::string base = name.substr(0, name.find('.'));
		// Spaces are stripped after the cut at the dot, so "nul .txt" becomes "nul ", then "nul",
		// and matches once upper-cased.
		while(!base.empty() && base.back() == ' ')
		{
			base.pop_back();
		}
		for(auto& character : base)
		{
			character = static_cast<char>(toupper(static_cast<unsigned char>(character)));
		}
		static const char* const names[] = {"CON", "PRN", "AUX", "NUL"};
		for(const char* reserved : names)
		{
			if(base == reserved)
			{
				return true;
			}
		}
		// Exactly four characters are required: "COM1" matches, "COM0" and "COM10" don't.
		return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
		       base[3] >= '1' && base[3] <= '9';
	}
}

std::string Framework::MakeSafeFileName(const std::string& name)
{
	// Traced for "a/b:c. ": the leaf is "b:c. ", replacement gives "b_c. ", and trimming gives
	// "b_c".
	size_t separator = name.find_last_of("/\\");
	std::string leaf = (separator == std::string::npos) ? name : name.substr(separator + 1);
	for(auto& character : leaf)
	{
		auto byte = static_cast<unsigned char>(character);
		if(byte < 0x20 || strchr("<>:\"|?*", character) != nullptr)
		{
			character = '_';
		}
	}
	while(!leaf.empty() && (leaf.back() == '.' || leaf.back() == ' '))
	{
		leaf.pop_back();
	}
	if(leaf.empty())
	{
		return "_";
	}
	if(IsReservedDeviceName(leaf))
	{
		return "_" + leaf;
	}
	return leaf;
}

bool Framework::MakeSafeRelativePath(const std::string& path, std::filesystem::path& result)
{
	auto isSeparator = [](char character) { return character == '/' || character == '\\'; };
	// \\server\share and //server/share name another machine.
	if(path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]))
	{
		return false;
	}
	std::filesystem::path relative;
	size_t start = 0;
	// A leading separator only yields an empty part: "/save/a.bin" splits into "", "save" and
	// "a.bin". The last part leaves start at size + 1, which ends the loop.
	while(start <= path.size())
	{
		size_t end = start;
		while(end < path.size() && !isSeparator(path[end]))
		{
			end++;
		}
		std::string part = path.substr(start, end - start);
		start = end + 1;
		if(part.empty() || part == ".")
		{
			continue;
		}
		if(part == "..")
		{
			return false;
		}
		for(char character : part)
		{
			auto byte = static_cast<unsigned char>(character);
			if(byte < 0x20 || strchr("<>:\"|?*", character) != nullptr)
			{
				return false;
			}
		}
		if(part.back() == '.' || part.back() == ' ' || IsReservedDeviceName(part))
		{
			return false;
		}
		relative /= PathFromUtf8(part);
	}
	if(relative.empty())
	{
		return false;
	}
	// Assigned only after every part has passed, so a refused path leaves the caller's value
	// unchanged.
	result = relative;
	return true;
}
