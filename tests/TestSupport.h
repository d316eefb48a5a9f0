/*
 * Gives tests scratch folders, whole-file reads and writes, and the text of a raised error. A file
 * that can't be opened for reading, or an action that doesn't throw, yields a marker string that a
 * comparison can show; a file that can't be created throws.
 */
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>
#include "framework/Platform.h"

namespace TestSupport
{
	// A fresh folder under the temporary folder (or another), removed with
	// its contents.
	class CTempDirectory
	{
	public:
		explicit CTempDirectory(const std::filesystem::path& base = std::filesystem::temp_directory_path())
		{
			// Shared by all instances, so two folders made within one clock tick still get
			// different names.
			static int counter = 0;
			auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
			m_path = base / ("tarvex_test_" + std::to_string(stamp) + "_" + std::to_string(counter++));
			std::filesystem::create_directories(m_path);
		}
		~CTempDirectory()
		{
			// The error_code overload reports a failed removal instead of throwing out of the
			// destructor, which would end the program.
			std::error_code error;
			std::filesystem::remove_all(m_path, error);
		}
		// A copy would remove the folder while the other object still uses it.
		CTempDirectory(const CTempDirectory&) = delete;
		CTempDirectory& operator=(const CTempDirectory&) = delete;

		const std::filesystem::path& Path() const
		{
			return m_path;
		}

	private:
		std::filesystem::path m_path;
	};

	inline void WriteFile(const std::filesystem::path& path, const std::string& contents)
	{
		FILE* file = Framework::Platform::OpenFile(path, "wb");
		if(file == nullptr)
		{
			throw std::runtime_error("test: can't create " + path.string());
		}
		fwrite(contents.data(), 1, contents.size(), file);
		fclose(file);
	}

	inline std::string ReadFile(const std::filesystem::path& path)
	{
		FILE* file = Framework::Platform::OpenFile(path, "rb");
		if(file == nullptr)
		{
			return "(no file)";
		}
		std::string contents;
		char buffer[4096];
		size_t count = 0;
		// Zero ends the loop at end of file and on a read error alike.
		while((count = fread(buffer, 1, sizeof(buffer), file)) != 0)
		{
			contents.append(buffer, count);
		}
		fclose(file);
		return contents;
	}

	// The text of the std::runtime_error the action raises.
	inline std::string RuntimeErrorOf(const std::function<void()>& action)
	{
		// Exceptions of other types pass through to the caller.
		try
		{
			action();
		}
		catch(const std::runtime_error& error)
		{
			return error.what();
		}
		return "(no exception)";
	}
}
