/*
 * Opens guest files inside a host folder. GetFile turns the flags into a stdio mode, looks up the
 * folder in the configuration, joins it with the checked relative path and wraps the opened file
 * in a stream. A step that fails gives null.
 */
#include "iop/modules/ioman/DirectoryDevice.h"
#include <filesystem>
#include "framework/Config.h"
#include "framework/PathUtils.h"
#include "framework/Platform.h"
#include "framework/StdStream.h"

using namespace Iop::Ioman;

CDirectoryDevice::CDirectoryDevice(Framework::CConfig& config, const char* preferenceName)
    : m_config(config)
    , m_preferenceName(preferenceName)
{
}

std::unique_ptr<Framework::CStream> CDirectoryDevice::GetFile(uint32_t flags, const char* path)
{
	// Binary on both hosts: a Windows text mode would change the bytes.
	const char* mode = nullptr;
	if(flags <= OPEN_READ_MAX)
	{
		mode = "rb";
	}
	else if(flags == OPEN_CREATE)
	{
		mode = "w+b";
	}
	else
	{
		return nullptr;
	}
	auto folder = m_config.FindStringPreference(m_preferenceName.c_str());
	std::filesystem::path relative;
	if(!folder || !Framework::MakeSafeRelativePath(path, relative))
	{
		return nullptr;
	}
	std::filesystem::path filePath;
	try
	{
		// Building a path from text can throw; the guest just sees a file that doesn't open.
		filePath = Framework::PathFromUtf8(folder->GetValue()) / relative;
	}
	catch(const std::exception&)
	{
		return nullptr;
	}
	// POSIX opens a folder like a file; Windows doesn't.
	std::error_code error;
	// This overload reports through error instead of throwing. A missing path gives false and goes
	// on, so OPEN_CREATE can still make the file.
	if(std::filesystem::is_directory(filePath, error))
	{
		return nullptr;
	}
	FILE* file = Framework::Platform::OpenFile(filePath, mode);
	if(file == nullptr)
	{
		return nullptr;
	}
	return std::make_unique<Framework::CStdStream>(file);
}
