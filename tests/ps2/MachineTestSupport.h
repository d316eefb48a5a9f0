#pragma once

#include <gtest/gtest.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include "ps2/PS2VM.h"
#include "tests/TestSupport.h"

namespace MachineTestSupport
{
	// Makes a folder the current directory for the life of the object (the
	// machine reads "patches.xml" and writes "./tags/" relative to it).
	class CCurrentDirectory
	{
	public:
		explicit CCurrentDirectory(const std::filesystem::path& path)
		    : m_saved(std::filesystem::current_path())
		{
			std::filesystem::current_path(path);
		}
		~CCurrentDirectory()
		{
			std::error_code error;
			std::filesystem::current_path(m_saved, error);
		}
		CCurrentDirectory(const CCurrentDirectory&) = delete;
		CCurrentDirectory& operator=(const CCurrentDirectory&) = delete;

	private:
		std::filesystem::path m_saved;
	};

	inline void WriteBytes(const std::filesystem::path& path, const uint8_t* data, size_t size)
	{
		TestSupport::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
	}

	inline uint32_t ReadWord(const uint8_t* memory, uint32_t offset)
	{
		uint32_t value = 0;
		memcpy(&value, memory + offset, sizeof(value));
		return value;
	}

	inline void WriteWord(uint8_t* memory, uint32_t offset, uint32_t value)
	{
		memcpy(memory + offset, &value, sizeof(value));
	}

	// A machine driven pass by pass on the test's own thread (no emulation
	// thread), built and reset like the real one.
	inline std::unique_ptr<CPS2VM> MakeMachine()
	{
		auto machine = std::make_unique<CPS2VM>();
		testing::internal::CaptureStdout();
		machine->CreateVM();
		testing::internal::GetCapturedStdout();
		// A first pass makes this thread the mailbox's consumer.
		machine->RunPass();
		return machine;
	}

	inline void RunPasses(CPS2VM& machine, unsigned int count)
	{
		for(unsigned int i = 0; i < count; i++)
		{
			machine.RunPass();
		}
	}
}
