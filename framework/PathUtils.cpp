#include "framework/PathUtils.h"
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
	for(const auto& element : path.relative_path())
	{
		prefix /= element;
		if(!std::filesystem::exists(prefix))
		{
			std::filesystem::create_directory(prefix);
		}
	}
}
