#pragma once

#include <gtest/gtest.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include "framework/PathUtils.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/ps2/MachineTestSupport.h"

namespace MachineTestSupport
{
	// What the tests that run an EE program on the machine share: a folder
	// of their own as the current directory, a machine driven on the test's
	// thread, and the program's results, words from RESULTS on, the first
	// set when it is done.
	class CMachineProgramTest : public ::testing::Test
	{
	protected:
		static constexpr uint32_t RESULTS = 0x00180000;

		CMachineProgramTest()
		    : m_currentDirectory(m_folder.Path())
		    , m_machine(MakeMachine())
		{
		}

		~CMachineProgramTest() override
		{
			if(m_discInserted)
			{
				m_machine->UnmountCdrom0();
				CAppConfig::GetInstance().FindStringPreference(PREF_PS2_CDROM0_PATH)->SetValue("");
			}
		}

		// Writes the disc image into the folder and names it as cdrom0: the
		// next reset mounts it. The test's end takes it out again.
		void InsertDisc(const uint8_t* image, size_t size)
		{
			auto disc = m_folder.Path() / "disc.iso";
			WriteBytes(disc, image, size);
			CAppConfig::GetInstance()
			    .FindStringPreference(PREF_PS2_CDROM0_PATH)
			    ->SetValue(Framework::PathToUtf8(disc).c_str());
			m_discInserted = true;
		}

		// Writes the program into the folder under the name given and boots
		// it from there.
		void BootProgram(const char* fileName, const uint8_t* program, size_t size)
		{
			auto path = m_folder.Path() / fileName;
			WriteBytes(path, program, size);
			m_machine->GetOs().BootFromFile(Framework::PathToUtf8(path).c_str());
		}

		// Resumes the machine and runs it until the program is done, 5000
		// passes at the most.
		void RunUntilDone()
		{
			m_machine->Resume();
			for(unsigned int pass = 0; pass < 5000 && Result(0) == 0; pass++)
			{
				m_machine->RunPass();
			}
		}

		uint32_t Result(uint32_t index) const
		{
			return ReadWord(m_machine->GetRam(), RESULTS + 4 * index);
		}

		TestSupport::CTempDirectory m_folder;
		CCurrentDirectory m_currentDirectory;
		std::unique_ptr<CPS2VM> m_machine;
		std::string m_output;

	private:
		bool m_discInserted = false;
	};
}
