#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "mips/MIPSModule.h"

namespace Framework
{
	class CZipArchiveWriter;
	class CZipArchiveReader;
	namespace Xml
	{
		class CNode;
	}
}

namespace Iop
{
	// What the IOP hardware asks of the kernel that runs on it: exceptions,
	// interrupts, time, idleness, and its part of save states and debug tags.
	class CBiosBase
	{
	public:
		virtual ~CBiosBase() = default;

		// The CPU has a pending exception (a SYSCALL or a module-call trap).
		virtual void HandleException() = 0;
		// Some INTC line is pending and enabled.
		virtual void HandleInterrupt() = 0;
		virtual void CountTicks(uint32_t ticks) = 0;
		virtual bool IsIdle() = 0;

		virtual void SaveState(Framework::CZipArchiveWriter& archive) = 0;
		virtual void LoadState(Framework::CZipArchiveReader& archive) = 0;
		virtual void SaveDebugTags(Framework::Xml::CNode& tagsNode) = 0;
		virtual void LoadDebugTags(Framework::Xml::CNode& tagsNode) = 0;
		virtual MipsModuleList GetModuleList() = 0;

		// The member names SaveState adds, checked before a load changes anything.
		virtual std::vector<std::string> GetStateMemberNames() const = 0;
	};
}
