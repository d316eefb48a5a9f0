/*
 * Dispatches the system calls the EE program makes and carries out those that need no thread,
 * semaphore or interrupt code. HandleSyscall takes the number from v1 and looks first in the table
 * in EE RAM that SetSyscall fills, then in the built-in table of C++ handlers, which read their
 * arguments from the CPU registers and may leave a result in v0. Debug-channel text, from
 * Deci2Call directly or through Deci2Send, ends in WriteConsole, which passes it to the IOP's
 * standard output.
 */
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include "gs/GSHandler.h"
#include "iop/bios/IopBios.h"
#include "iop/modules/Ioman.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "ps2/Ps2Const.h"
#include "ps2/os/PS2OS.h"
#include "ps2/os/PS2OS_Internal.h"

// The system-call entry and its table, and the calls that serve the GS,
// the custom table, the debug channel and the memory size.

using namespace PS2OSInternal;

namespace
{
	const uint32_t SYSCALL_WORD = 0x0000000C;
	const uint32_t GS_CSR = 0x12001000;
	const uint32_t GS_IMR = 0x12001010;

	enum DECI2_FUNCTION : uint32_t
	{
		DECI2_OPEN = 1,
		DECI2_SEND = 3,
		DECI2_POLL = 4,
		DECI2_KPUTS = 16,
	};
	const uint32_t DECI2_HEADER_SIZE = 12;
}

const CPS2OS::SyscallTable& CPS2OS::GetSyscallTable()
{
	// Built once, on the first call. The empty start leaves a null entry for each number not
	// listed, which HandleSyscall takes to UnknownSyscall.
	static const SyscallTable table = []()
	{
		SyscallTable result = {};
		const std::pair<uint32_t, SyscallHandler> entries[] = {
		    {0x02, [](CPS2OS& os) { os.SetCrtMode(); }},
		    {0x10, [](CPS2OS& os) { os.AddIntcHandler(); }},
		    {0x11, [](CPS2OS& os) { os.RemoveIntcHandler(); }},
		    {0x12, [](CPS2OS& os) { os.AddDmacHandler(); }},
		    {0x13, [](CPS2OS& os) { os.RemoveDmacHandler(); }},
		    {0x14, [](CPS2OS& os) { os.EnableIntc(); }},
		    {0x15, [](CPS2OS& os) { os.DisableIntc(); }},
		    {0x16, [](CPS2OS& os) { os.EnableDmac(); }},
		    {0x17, [](CPS2OS& os) { os.DisableDmac(); }},
		    {0x20, [](CPS2OS& os) { os.CreateThread(); }},
		    {0x21, [](CPS2OS& os) { os.DeleteThread(); }},
		    {0x22, [](CPS2OS& os) { os.StartThread(); }},
		    {0x23, [](CPS2OS& os) { os.ExitThread(); }},
		    {0x25, [](CPS2OS& os) { os.TerminateThread(); }},
		    {0x29, [](CPS2OS& os) { os.ChangeThreadPriority(); }},
		    {0x2B, [](CPS2OS& os) { os.RotateThreadReadyQueue(); }},
		    {0x2F, [](CPS2OS& os) { os.GetThreadId(); }},
		    {0x30, [](CPS2OS& os) { os.GetThreadStatus(); }},
		    {0x32, [](CPS2OS& os) { os.SleepThread(); }},
		    {0x33, [](CPS2OS& os) { os.WakeupThread(); }},
		    {0x34, [](CPS2OS& os) { os.WakeupThread(); }},
		    {0x3C, [](CPS2OS& os) { os.InitMainThread(); }},
		    {0x3D, [](CPS2OS& os) { os.InitHeap(); }},
		    {0x3E, [](CPS2OS& os) { os.GetHeapEnd(); }},
		    {0x40, [](CPS2OS& os) { os.CreateSemaphore(); }},
		    {0x41, [](CPS2OS& os) { os.DeleteSemaphore(); }},
		    {0x42, [](CPS2OS& os) { os.SignalSemaphore(true); }},
		    {0x43, [](CPS2OS& os) { os.SignalSemaphore(false); }},
		    {0x44, [](CPS2OS& os) { os.WaitSemaphore(); }},
		    {0x45, [](CPS2OS& os) { os.PollSemaphore(); }},
		    {0x46, [](CPS2OS& os) { os.PollSemaphore(); }},
		    {0x48, [](CPS2OS& os) { os.GetSemaphoreStatus(); }},
		    // Cache and SIF chain calls: nothing to do here.
		    {0x64, [](CPS2OS&) {}},
		    {0x68, [](CPS2OS&) {}},
		    {0x78, [](CPS2OS&) {}},
		    {0x71, [](CPS2OS& os) { os.GsPutImr(); }},
		    {0x73, [](CPS2OS& os) { os.SetVSyncFlag(); }},
		    {0x74, [](CPS2OS& os) { os.SetSyscall(); }},
		    {0x7C, [](CPS2OS& os) { os.Deci2Call(); }},
		    {0x7F, [](CPS2OS& os) { os.GetMemorySize(); }},
		};
		for(const auto& entry : entries)
		{
			result[entry.first] = entry.second;
		}
		return result;
	}();
	return table;
}

void CPS2OS::HandleSyscall()
{
	MIPSCPUSTATE& state = m_ee.state;
	uint32_t epc = state.cop0[COP0_EPC];
	// EPC must point at the SYSCALL itself. The whole word is compared, so one with a nonzero code
	// field is refused too.
	if(m_ee.memoryMap->GetInstruction(epc) != SYSCALL_WORD)
	{
		throw std::runtime_error("Not a SYSCALL.");
	}
	uint32_t number = state.gpr[REG_V1].w[0];
	// Tested before the table: 0x666 lies past its 128 entries, so SetSyscall can't replace it.
	if(number == SYSCALL_RESCHEDULE)
	{
		RescheduleThreads();
	}
	else
	{
		// Negative numbers name the same calls: 0xFFFFFFBD becomes 0x43. The positive form goes
		// back to v1, where a guest handler would find it.
		if(static_cast<int32_t>(number) < 0)
		{
			number = 0 - number;
			state.gpr[REG_V1].w[0] = number;
		}
		// Larger numbers do nothing and leave v0 as it was.
		if(number < SYSCALL_COUNT)
		{
			uint32_t handler = 0;
			// Read from RAM on each call, so a replacement works at once, also one that came with
			// a save state. It goes before the built-in handler.
			memcpy(&handler, m_ram + RAM_SYSCALLTABLE + number * 4, sizeof(handler));
			if(handler != 0)
			{
				m_ee.EnterException(BIOS_ADDRESS_CUSTOMSYSCALL);
			}
			else if(SyscallHandler operation = GetSyscallTable()[number])
			{
				operation(*this);
			}
			else
			{
				UnknownSyscall(number);
			}
		}
	}
	// Reached on each path but the throw above, which leaves the exception pending.
	state.hasException = 0;
}

void CPS2OS::UnknownSyscall(uint32_t number)
{
	printf("PS2OS: Unknown system call (%X) called from 0x%.8X.\r\n", number, m_ee.state.pc);
}

//---------------------------------------------------------------------------
// Services: the GS, custom system calls, the debug channel, memory size

void CPS2OS::SetCrtMode()
{
	// m_gs points at a pointer held elsewhere, so the handler may be missing or exchanged between
	// calls; it is looked up each time.
	if(*m_gs != nullptr)
	{
		(*m_gs)->SetCrtMode(GetArgument(0) != 0, GetArgument(1), GetArgument(2) != 0);
	}
}

void CPS2OS::GsPutImr()
{
	if(*m_gs != nullptr)
	{
		(*m_gs)->WritePrivilegedRegister(GS_IMR, GetArgument(0));
	}
}

void CPS2OS::SetVSyncFlag()
{
	uint8_t* flag = GetRamPointer(GetArgument(0), 4);
	uint8_t* field = GetRamPointer(GetArgument(1), 4);
	// Both addresses are checked before either is written, so a failed call leaves guest memory
	// unchanged.
	if(flag == nullptr || field == nullptr)
	{
		SetReturn(~0U);
		return;
	}
	uint32_t one = 1;
	// The bit is stored unshifted: the guest reads 0 or 0x2000, and 0 without a GS handler.
	uint32_t csr = (*m_gs != nullptr) ? ((*m_gs)->ReadPrivilegedRegister(GS_CSR) & 0x2000) : 0;
	memcpy(flag, &one, sizeof(one));
	memcpy(field, &csr, sizeof(csr));
	SetReturn(0);
}

void CPS2OS::SetSyscall()
{
	uint32_t number = GetArgument(0);
	// Start-up code also offers numbers past the table; they are refused.
	if(number >= SYSCALL_COUNT)
	{
		SetReturn(~0U);
		return;
	}
	uint32_t address = GetArgument(1);
	// Number 0x10 lands at 0x10040. Address 0 empties the entry, which gives the call back to the
	// built-in handler.
	memcpy(m_ram + RAM_SYSCALLTABLE + number * 4, &address, sizeof(address));
	SetReturn(0);
}

void CPS2OS::GetMemorySize()
{
	SetReturn(PS2::EE_RAM_SIZE);
}

CPS2OS::DECI2HANDLER* CPS2OS::GetDeci2Handler(uint32_t id) const
{
	if(id < 1 || id > MAX_DECI2HANDLER)
	{
		return nullptr;
	}
	auto handler = reinterpret_cast<DECI2HANDLER*>(m_ram + RAM_DECI2HANDLERS + (id - 1) * sizeof(DECI2HANDLER));
	return (handler->inUse != 0) ? handler : nullptr;
}

// The range must already lie inside EE RAM: address is used as an offset with no check here, so
// DECI2_KPUTS and Deci2Send check first. Without an IOP kernel the text is dropped.
void CPS2OS::WriteConsole(uint32_t address, uint32_t size)
{
	// The IOP's standard output: "ps2_stdout.txt" when "iop.fileio.stdlogging"
	// is on, else a handle that doesn't exist (ioman prints why).
	Iop::CIoman* ioman = (m_iopBios != nullptr) ? m_iopBios->GetIoman() : nullptr;
	if(ioman != nullptr)
	{
		ioman->Write(Iop::CIoman::HANDLE_STDOUT, size, m_ram + address);
	}
}

void CPS2OS::Deci2Call()
{
	uint32_t function = GetArgument(0);
	uint32_t block = GetArgument(1);
	switch(function)
	{
	case DECI2_OPEN:
	{
		uint8_t* parameters = GetRamPointer(block, 8);
		if(parameters == nullptr)
		{
			SetReturn(~0U);
			return;
		}
		for(uint32_t id = 1; id <= MAX_DECI2HANDLER; id++)
		{
			// Indexed directly because GetDeci2Handler returns nullptr for the free records this
			// loop looks for.
			auto handler = reinterpret_cast<DECI2HANDLER*>(m_ram + RAM_DECI2HANDLERS + (id - 1) * sizeof(DECI2HANDLER));
			if(handler->inUse == 0)
			{
				handler->inUse = 1;
				memcpy(&handler->device, parameters, 4);
				memcpy(&handler->bufferAddress, parameters + 4, 4);
				SetReturn(id);
				return;
			}
		}
		SetReturn(~0U);
		return;
	}
	case DECI2_SEND:
	case DECI2_POLL:
	{
		uint8_t* parameters = GetRamPointer(block, 4);
		if(parameters == nullptr)
		{
			SetReturn(~0U);
			return;
		}
		uint32_t id = 0;
		memcpy(&id, parameters, 4);
		if(DECI2HANDLER* handler = GetDeci2Handler(id))
		{
			// The text is written during the send call, so a poll has nothing to wait for and just
			// zeroes the status word.
			if(function == DECI2_SEND)
			{
				Deci2Send(handler->bufferAddress);
			}
			else if(uint8_t* status = GetRamPointer(handler->bufferAddress + 12, 4))
			{
				memset(status, 0, 4);
			}
		}
		// An id with no open channel also gets 1; only an unreadable block fails.
		SetReturn(1);
		return;
	}
	case DECI2_KPUTS:
	{
		uint8_t* parameters = GetRamPointer(block, 4);
		if(parameters == nullptr)
		{
			return;
		}
		uint32_t address = 0;
		memcpy(&address, parameters, 4);
		uint32_t start = address & 0x1FFFFFFF;
		if(start >= PS2::EE_RAM_SIZE)
		{
			return;
		}
		// The string ends at its terminator or at the end of RAM.
		const void* end = memchr(m_ram + start, 0, PS2::EE_RAM_SIZE - start);
		uint32_t length = (end != nullptr) ? static_cast<uint32_t>(static_cast<const uint8_t*>(end) - (m_ram + start))
		                                   : PS2::EE_RAM_SIZE - start;
		WriteConsole(start, length);
		return;
	}
	default:
		printf("PS2OS: Unknown Deci2Call function (0x%.8X) called. PC: 0x%.8X.\r\n", function, m_ee.state.pc);
		return;
	}
}

void CPS2OS::Deci2Send(uint32_t bufferAddress)
{
	uint8_t* descriptor = GetRamPointer(bufferAddress + 16, 4);
	if(descriptor == nullptr)
	{
		return;
	}
	uint32_t data = 0;
	memcpy(&data, descriptor, 4);
	// Keeps the address below 32 MB, the size of EE RAM, so the length byte can be read before the
	// FitsInside check.
	data &= 0x1FFFFFF;
	uint32_t length = m_ram[data];
	// The length counts the 12-byte header before the text; a shorter one
	// has no text, and the text must lie inside RAM.
	if(length < DECI2_HEADER_SIZE || !FitsInside(data, length, PS2::EE_RAM_SIZE))
	{
		return;
	}
	// A length byte of 17 sends 5 characters, from data + 12; one byte allows 243 at most.
	WriteConsole(data + DECI2_HEADER_SIZE, length - DECI2_HEADER_SIZE);
}
