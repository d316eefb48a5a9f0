#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/MemoryStateFile.h"
#include "framework/xml/Node.h"
#include "iop/SubSystem.h"
#include "iop/bios/BiosBase.h"

namespace IopTestSupport
{
	// A kernel that only keeps a log of what the IOP asked of it. By
	// default an exception resumes after the instruction that raised it and
	// an interrupt is acknowledged at the controller; idleness is a flag.
	// It keeps one word of state in a member of its own when asked to.
	class CFakeIopBios : public Iop::CBiosBase
	{
	public:
		explicit CFakeIopBios(Iop::CSubSystem& iop)
		    : m_iop(iop)
		{
		}

		void HandleException() override
		{
			log.push_back("exception");
			exceptions++;
			if(onException)
			{
				onException();
				return;
			}
			MIPSCPUSTATE& state = m_iop.m_cpu.state;
			state.pc = state.cop0[COP0_EPC] + 4;
			state.hasException = 0;
		}

		void HandleInterrupt() override
		{
			log.push_back("interrupt");
			interrupts++;
			if(onInterrupt)
			{
				onInterrupt();
				return;
			}
			m_iop.m_intc.SetStatus(0);
		}

		void CountTicks(uint32_t count) override
		{
			log.push_back("ticks " + std::to_string(count));
			ticks += count;
		}

		bool IsIdle() override
		{
			return idle;
		}

		void SaveState(Framework::CZipArchiveWriter& archive) override
		{
			if(!memberName.empty())
			{
				archive.AddFile(new CMemoryStateFile(memberName.c_str(), &stateWord, sizeof(stateWord)));
			}
		}

		void LoadState(Framework::CZipArchiveReader& archive) override
		{
			if(!memberName.empty())
			{
				archive.OpenMember(memberName.c_str())->Read(&stateWord, sizeof(stateWord));
			}
		}

		void SaveDebugTags(Framework::Xml::CNode& tags) override
		{
			tags.AppendChild(new Framework::Xml::CNode("modules", true));
		}

		void LoadDebugTags(Framework::Xml::CNode& tags) override
		{
			loadedTags = (tags.FindChild("modules") != nullptr);
		}

		MipsModuleList GetModuleList() override
		{
			return {};
		}

		std::vector<std::string> GetStateMemberNames() const override
		{
			if(memberName.empty())
			{
				return {};
			}
			return {memberName};
		}

		std::vector<std::string> log;
		int exceptions = 0;
		int interrupts = 0;
		uint64_t ticks = 0;
		bool idle = false;
		bool loadedTags = false;
		std::function<void()> onException;
		std::function<void()> onInterrupt;
		std::string memberName;
		uint32_t stateWord = 0;

	private:
		Iop::CSubSystem& m_iop;
	};
}
