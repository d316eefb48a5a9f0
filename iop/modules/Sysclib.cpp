/*
 * Runs the guest's C-library calls directly on IOP RAM. Invoke reads a0 to a2 once, picks a helper
 * by function number and puts the result in v0. Strings are first read into host copies, so the
 * string helpers work on text that later writes to RAM can't change.
 */
#include "iop/modules/Sysclib.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "iop/bios/IopRam.h"
#include "iop/modules/ArgumentIterator.h"
#include "iop/modules/Stdio.h"

using namespace Iop;

CSysclib::CSysclib(uint8_t* ram)
    : m_ram(ram)
{
}

std::string CSysclib::GetId() const
{
	return "sysclib";
}

void CSysclib::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	MIPSCPUSTATE& state = cpu.state;
	uint32_t a0 = state.gpr[IopRam::REG_A0].w[0];
	uint32_t a1 = state.gpr[IopRam::REG_A1].w[0];
	uint32_t a2 = state.gpr[IopRam::REG_A2].w[0];
	switch(functionId)
	{
	case FUNCTION_MEMCPY:
		Memcpy(a0, a1, a2);
		// Both words of a0 are copied, so the guest gets its pointer back with the upper half
		// intact.
		state.gpr[IopRam::REG_V0].w[0] = state.gpr[IopRam::REG_A0].w[0];
		state.gpr[IopRam::REG_V0].w[1] = state.gpr[IopRam::REG_A0].w[1];
		break;
	case FUNCTION_MEMSET:
		Memset(a0, static_cast<uint8_t>(a1), a2);
		IopRam::SetReturn(cpu, a0);
		break;
	// The size is in a1 here, not a2, and v0 keeps its old value.
	case FUNCTION_BZERO:
		Memset(a0, 0, a1);
		break;
	case FUNCTION_SPRINTF:
		IopRam::SetReturn(cpu, Sprintf(cpu));
		break;
	case FUNCTION_STRCMP:
		IopRam::SetReturn(cpu,
		                  Compare(IopRam::ReadString(m_ram, a0), IopRam::ReadString(m_ram, a1), std::string::npos));
		break;
	case FUNCTION_STRCPY:
	{
		std::string text = IopRam::ReadString(m_ram, a1);
		// One more than the length, so that Strncpy's zero fill writes the terminator.
		Strncpy(a0, a1, static_cast<uint32_t>(text.size()) + 1);
		IopRam::SetReturn(cpu, a0);
		break;
	}
	case FUNCTION_STRLEN:
		IopRam::SetReturn(cpu, static_cast<uint32_t>(IopRam::ReadString(m_ram, a0).size()));
		break;
	case FUNCTION_STRNCMP:
		IopRam::SetReturn(cpu, Compare(IopRam::ReadString(m_ram, a0), IopRam::ReadString(m_ram, a1), a2));
		break;
	case FUNCTION_STRNCPY:
		Strncpy(a0, a1, a2);
		IopRam::SetReturn(cpu, a0);
		break;
	case FUNCTION_STRTOL:
	{
		std::string text = IopRam::ReadString(m_ram, a0);
		// long is 32 bits in both builds, as on the IOP.
		IopRam::SetReturn(cpu, static_cast<uint32_t>(strtol(text.c_str(), nullptr, static_cast<int>(a2))));
		break;
	}
	default:
		PrintUnknownFunction("Iop::CSysclib::Invoke", cpu, functionId);
		break;
	}
}

void CSysclib::Memcpy(uint32_t destination, uint32_t source, uint32_t size)
{
	// The size is cut to the room left after either address, so neither the read nor the write
	// passes the end of RAM.
	size = std::min({size, IopRam::GetAvailable(destination), IopRam::GetAvailable(source)});
	uint8_t* target = IopRam::GetPointer(m_ram, destination, size);
	uint8_t* origin = IopRam::GetPointer(m_ram, source, size);
	if(size != 0 && target != nullptr && origin != nullptr)
	{
		// The guest's ranges may overlap, which memcpy would not allow.
		memmove(target, origin, size);
	}
}

void CSysclib::Memset(uint32_t destination, uint8_t value, uint32_t size)
{
	size = std::min(size, IopRam::GetAvailable(destination));
	if(uint8_t* target = IopRam::GetPointer(m_ram, destination, size))
	{
		memset(target, value, size);
	}
}

uint32_t CSysclib::Sprintf(CMIPSCpu& cpu)
{
	// Starts at argument 1, the format, because argument 0 is the destination buffer.
	CArgumentIterator arguments(cpu, 1);
	std::string text = CStdio::PrintFormatted(m_ram, arguments);
	uint32_t destination = cpu.state.gpr[IopRam::REG_A0].w[0];
	// The extra byte is the terminator; it is the first thing lost when the end of RAM cuts the
	// copy.
	uint32_t size = std::min(static_cast<uint32_t>(text.size() + 1), IopRam::GetAvailable(destination));
	if(uint8_t* target = IopRam::GetPointer(m_ram, destination, size))
	{
		memcpy(target, text.c_str(), size);
	}
	return static_cast<uint32_t>(text.size());
}

void CSysclib::Strncpy(uint32_t destination, uint32_t source, uint32_t size)
{
	// As the C function: the text, then zeros up to the size.
	std::string text = IopRam::ReadString(m_ram, source);
	size = std::min(size, IopRam::GetAvailable(destination));
	uint8_t* target = IopRam::GetPointer(m_ram, destination, size);
	if(target == nullptr)
	{
		return;
	}
	// With "abc", size 5 writes the three letters and two zeros, while size 2 writes "ab" and no
	// terminator.
	size_t copied = std::min<size_t>(text.size(), size);
	memmove(target, text.data(), copied);
	memset(target + copied, 0, size - copied);
}

// Gives 0, 1 or ~0U, which the guest reads as -1. Past its end a string counts as 0, so "ab"
// against "abc" differs at index 2 and gives ~0U. A size of npos sets no limit beyond the strings
// themselves, and size 0 makes them equal.
uint32_t CSysclib::Compare(const std::string& first, const std::string& second, size_t size)
{
	// By unsigned bytes; the terminators take part.
	size_t length = std::min(std::max(first.size(), second.size()) + 1, size);
	for(size_t i = 0; i < length; i++)
	{
		uint8_t a = (i < first.size()) ? static_cast<uint8_t>(first[i]) : 0;
		uint8_t b = (i < second.size()) ? static_cast<uint8_t>(second[i]) : 0;
		if(a != b)
		{
			return (a < b) ? ~0U : 1;
		}
		if(a == 0)
		{
			break;
		}
	}
	return 0;
}
