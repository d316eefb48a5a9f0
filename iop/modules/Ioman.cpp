/*
 * Gives files on named devices to the guest and to host callers under small integer handles. Open
 * picks the device by the text before the path's colon, takes a stream from it and files it in
 * m_files, where the other calls find it by handle. Inside, failures travel as exceptions; each
 * public file call catches them, prints a line and answers -1. Invoke is the guest's way in: it
 * moves arguments and results between registers and those same calls.
 */
#include "iop/modules/Ioman.h"
#include <cstdio>
#include <stdexcept>
#include "framework/Config.h"
#include "framework/Platform.h"
#include "framework/StdStream.h"
#include "iop/bios/IopRam.h"
#include "mips/MIPSCpu.h"

using namespace Iop;

const char* const CIoman::PREF_STDLOGGING = "iop.fileio.stdlogging";

namespace
{
	const char* const STDOUT_FILE_NAME = "ps2_stdout.txt";
	const char* const STDERR_FILE_NAME = "ps2_stderr.txt";

	void PrintError(const char* operation, const char* name, const char* message)
	{
		printf("%s: Error occured while trying to %s file : %s\r\n", name, operation, message);
		fflush(stdout);
	}

	// Opened to append; a file that won't open is left out.
	std::unique_ptr<Framework::CStream> OpenLogFile(const char* name)
	{
		FILE* file = Framework::Platform::OpenFile(name, "ab");
		if(file == nullptr)
		{
			return nullptr;
		}
		return std::make_unique<Framework::CStdStream>(file);
	}

	// The guest's word as a signed result.
	int32_t ToResult(uint64_t value)
	{
		return static_cast<int32_t>(static_cast<uint32_t>(value));
	}
}

CIoman::CFile::CFile(uint32_t handle, CIoman& ioman)
    : m_handle(handle)
    , m_ioman(ioman)
{
}

CIoman::CFile::~CFile()
{
	// Close catches its own exceptions, so none leaves the destructor. If the handle was closed by
	// hand before, this only prints an error line.
	m_ioman.Close(m_handle);
}

CIoman::CFile::operator uint32_t() const
{
	return m_handle;
}

CIoman::CIoman(uint8_t* ram, Framework::CConfig* config)
    : m_ram(ram)
{
	bool stdLogging = false;
	if(config != nullptr)
	{
		config->DeclareBooleanPreference(PREF_STDLOGGING, false);
		auto preference = config->FindBooleanPreference(PREF_STDLOGGING);
		// A preference that can't be found counts as false.
		stdLogging = preference && preference->GetValue();
	}
	if(stdLogging)
	{
		if(auto out = OpenLogFile(STDOUT_FILE_NAME))
		{
			// If the log file didn't open, the handle stays out of the map and writes to it fail
			// as on any handle that isn't open.
			m_files[HANDLE_STDOUT] = std::move(out);
		}
		if(auto err = OpenLogFile(STDERR_FILE_NAME))
		{
			m_files[HANDLE_STDERR] = std::move(err);
		}
	}
}

CIoman::~CIoman() = default;

std::string CIoman::GetId() const
{
	return "ioman";
}

void CIoman::RegisterDevice(const char* name, const DevicePtr& device)
{
	// The key is the name without its colon, because Open looks up only the text before it.
	m_devices[name] = device;
}

int32_t CIoman::Open(uint32_t flags, const char* path)
{
	try
	{
		std::string fullPath(path);
		// Only the first colon splits: "host:dir/a.txt" gives the device "host" and the path
		// "dir/a.txt", and later colons stay in the path.
		size_t colon = fullPath.find(':');
		if(colon == std::string::npos)
		{
			throw std::runtime_error("Invalid path.");
		}
		auto device = m_devices.find(fullPath.substr(0, colon));
		if(device == m_devices.end())
		{
			throw std::runtime_error("Device not found.");
		}
		std::unique_ptr<Framework::CStream> stream = device->second->GetFile(flags, fullPath.c_str() + colon + 1);
		if(!stream)
		{
			throw std::runtime_error("File not found.");
		}
		// Handles are never given out twice.
		uint32_t handle = m_nextHandle++;
		m_files[handle] = std::move(stream);
		return static_cast<int32_t>(handle);
	}
	catch(const std::exception& error)
	{
		PrintError("open", "Iop::CIoman::Open", error.what());
		return -1;
	}
}

int32_t CIoman::Close(uint32_t handle)
{
	try
	{
		auto file = m_files.find(handle);
		if(file == m_files.end())
		{
			throw std::runtime_error("Invalid file handle.");
		}
		// The map owns the stream, so erasing the entry destroys it.
		m_files.erase(file);
		return 0;
	}
	catch(const std::exception& error)
	{
		PrintError("close", "Iop::CIoman::Close", error.what());
		return -1;
	}
}

int32_t CIoman::Read(uint32_t handle, uint32_t size, void* buffer)
{
	try
	{
		Framework::CStream* stream = GetFileStream(handle);
		if(buffer == nullptr)
		{
			throw std::runtime_error("Invalid buffer.");
		}
		return ToResult(stream->Read(buffer, size));
	}
	catch(const std::exception& error)
	{
		PrintError("read", "Iop::CIoman::Read", error.what());
		return -1;
	}
}

int32_t CIoman::Write(uint32_t handle, uint32_t size, const void* buffer)
{
	try
	{
		Framework::CStream* stream = GetFileStream(handle);
		if(buffer == nullptr)
		{
			throw std::runtime_error("Invalid buffer.");
		}
		uint64_t written = stream->Write(buffer, size);
		if(handle == HANDLE_STDOUT || handle == HANDLE_STDERR)
		{
			// Someone may be watching the log while the machine runs.
			stream->Flush();
		}
		return ToResult(written);
	}
	catch(const std::exception& error)
	{
		PrintError("write", "Iop::CIoman::Write", error.what());
		return -1;
	}
}

int32_t CIoman::Seek(uint32_t handle, int32_t offset, uint32_t whence)
{
	try
	{
		Framework::CStream* stream = GetFileStream(handle);
		// The streams order their origins start, end, current.
		Framework::StreamSeekOrigin origin = Framework::FromStart;
		// Mapped one by one and not cast: the guest's 1 means the current position, where the
		// streams' order has the end.
		switch(whence)
		{
		case WHENCE_SET:
			origin = Framework::FromStart;
			break;
		case WHENCE_CURRENT:
			origin = Framework::FromCurrent;
			break;
		case WHENCE_END:
			origin = Framework::FromEnd;
			break;
		default:
			throw std::runtime_error("Invalid seek origin.");
		}
		stream->Seek(offset, origin);
		// Asked after the move, so offset 0 from the end answers the file's size.
		return ToResult(stream->Tell());
	}
	catch(const std::exception& error)
	{
		PrintError("seek", "Iop::CIoman::Seek", error.what());
		return -1;
	}
}

Framework::CStream* CIoman::GetFileStream(uint32_t handle)
{
	auto file = m_files.find(handle);
	if(file == m_files.end())
	{
		throw std::runtime_error("Invalid file handle.");
	}
	// Still owned by the map: the pointer is good only until the handle is closed.
	return file->second.get();
}

uint32_t CIoman::InvokeRead(uint32_t handle, uint32_t address, uint32_t size)
{
	// The buffer must lie whole inside IOP RAM; Read refuses a null one.
	uint32_t offset = address & IOP_RAM_MASK;
	// The masked offset is at most 0x1FFFFF, so the subtraction can't wrap, as offset + size
	// could. At offset 0x1FFFF0 a size of 16 fits and 17 gives a null buffer.
	uint8_t* buffer = (size <= IOP_RAM_SIZE - offset) ? m_ram + offset : nullptr;
	return static_cast<uint32_t>(Read(handle, size, buffer));
}

void CIoman::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	// Arguments sit in consecutive registers from a0 on.
	auto argument = [&cpu](unsigned int index) { return cpu.state.gpr[IopRam::REG_A0 + index].w[0]; };
	switch(functionId)
	{
	case FUNCTION_OPEN:
	{
		std::string path = IopRam::ReadString(m_ram, argument(0));
		// The guest passes the path first and the flags second; Open takes them the other way
		// round.
		IopRam::SetReturn(cpu, static_cast<uint32_t>(Open(argument(1), path.c_str())));
		break;
	}
	case FUNCTION_CLOSE:
		IopRam::SetReturn(cpu, static_cast<uint32_t>(Close(argument(0))));
		break;
	case FUNCTION_READ:
		IopRam::SetReturn(cpu, InvokeRead(argument(0), argument(1), argument(2)));
		break;
	case FUNCTION_LSEEK:
		IopRam::SetReturn(cpu,
		                  static_cast<uint32_t>(Seek(argument(0), static_cast<int32_t>(argument(1)), argument(2))));
		break;
	case FUNCTION_FAIL:
		// All bits set is -1 to the guest, the same answer a failed file call gives.
		IopRam::SetReturn(cpu, ~0U);
		break;
	default:
		PrintUnknownFunction("Iop::CIoman::Invoke", cpu, functionId);
		break;
	}
}
