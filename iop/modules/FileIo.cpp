/*
 * Receives file requests from the EE and hands them to one of two protocol handlers, chosen by the
 * first method number that arrives. The handlers reach back into this object for the kept words,
 * the SIF manager and the notice that EE RAM was written. The static helpers at the end check
 * block and buffer bounds for them. A saved state holds the mode and the kept words, and the
 * handler is built again from the mode.
 */
#include "iop/modules/FileIo.h"
#include <cstring>
#include <stdexcept>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/RegisterStateFile.h"
#include "iop/modules/FileIoHandler3100.h"
#include "iop/modules/FileIoHandlerBasic.h"
#include "iop/modules/SifMan.h"

using namespace Iop;

const char* const CFileIo::STATE_MEMBER = "iop_fileio/state.xml";

namespace
{
	const char* const STATE_MODE = "mode";
	const char* const STATE_RESULT_ADDRESS = "resultAddress";
	const char* const STATE_SECOND_WORD = "secondWord";
}

CFileIo::CFileIo(CSifMan& sifMan, CIoman& ioman)
    : m_sifMan(sifMan)
    , m_ioman(ioman)
{
	m_sifMan.RegisterModule(SERVER_ID, this);
}

// The SIF manager goes with the same kernel reset: it isn't told.
CFileIo::~CFileIo() = default;

std::string CFileIo::GetId() const
{
	return "fileio";
}

void CFileIo::Invoke(CMIPSCpu&, unsigned int)
{
	throw std::exception();
}

bool CFileIo::Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
                     uint8_t* eeRam)
{
	// Only the first call decides. A set-up call that arrives once the basic mode is chosen goes
	// to the basic handler like any other method.
	if(m_mode == MODE_NONE)
	{
		SetMode((method == METHOD_SETUP_3100) ? MODE_3100 : MODE_BASIC);
	}
	m_handler->Invoke(method, args, argsSize, ret, retSize, eeRam);
	return true;
}

CFileIo::MODE CFileIo::GetMode() const
{
	return m_mode;
}

const CFileIo::KEPT_WORDS& CFileIo::GetKeptWords() const
{
	return m_keptWords;
}

void CFileIo::SetEeRamWriteHandler(EeRamWriteHandler handler)
{
	m_eeRamWriteHandler = std::move(handler);
}

void CFileIo::SetMode(MODE mode)
{
	m_mode = mode;
	switch(mode)
	{
	case MODE_BASIC:
		m_handler = std::make_unique<CFileIoHandlerBasic>(m_ioman, *this);
		break;
	case MODE_3100:
		m_handler = std::make_unique<CFileIoHandler3100>(m_ioman, *this);
		break;
	default:
		m_handler.reset();
		break;
	}
}

void CFileIo::NotifyEeRamWrite(uint32_t address, uint32_t size)
{
	if(m_eeRamWriteHandler && size != 0)
	{
		// Handlers pass the address as the program gave it; the mask turns it into the RAM offset
		// that GetEeBuffer used for the write.
		m_eeRamWriteHandler(address & EE_RAM_MASK, size);
	}
}

void CFileIo::SaveState(Framework::CZipArchiveWriter& archive) const
{
	auto file = new CRegisterStateFile(STATE_MEMBER);
	file->SetRegister32(STATE_MODE, m_mode);
	file->SetRegister32(STATE_RESULT_ADDRESS, m_keptWords.resultAddress);
	file->SetRegister32(STATE_SECOND_WORD, m_keptWords.secondWord);
	archive.AddFile(file);
}

void CFileIo::LoadState(Framework::CZipArchiveReader& archive)
{
	auto stream = archive.OpenMember(STATE_MEMBER);
	CRegisterStateFile file(*stream);
	uint32_t mode = file.GetRegister32(STATE_MODE);
	if(mode > MODE_3100)
	{
		throw std::runtime_error("Invalid fileio state.");
	}
	m_keptWords.resultAddress = file.GetRegister32(STATE_RESULT_ADDRESS);
	m_keptWords.secondWord = file.GetRegister32(STATE_SECOND_WORD);
	// This replaces the handler. The kept words live in this object and not in the handler, so
	// they outlast the change.
	SetMode(static_cast<MODE>(mode));
}

uint32_t CFileIo::GetRequestWord(const uint32_t* args, uint32_t argsSize, unsigned int index)
{
	// Only whole words count: a block of 10 bytes has words 0 and 1, and index 2 reads as 0.
	if(args == nullptr || argsSize / 4 <= index)
	{
		return 0;
	}
	return args[index];
}

std::string CFileIo::GetRequestString(const uint32_t* args, uint32_t argsSize, uint32_t offset)
{
	if(args == nullptr || offset >= argsSize)
	{
		return std::string();
	}
	const char* start = reinterpret_cast<const char*>(args) + offset;
	const void* end = memchr(start, 0, argsSize - offset);
	// Without a terminator the string takes what is left of the block, so nothing past argsSize is
	// read.
	size_t length = (end != nullptr) ? static_cast<const char*>(end) - start : argsSize - offset;
	return std::string(start, length);
}

void CFileIo::SetResult(uint32_t* ret, uint32_t retSize, uint32_t value)
{
	if(ret != nullptr && retSize >= 4)
	{
		ret[0] = value;
	}
}

uint8_t* CFileIo::GetEeBuffer(uint8_t* eeRam, uint32_t address, uint32_t size)
{
	uint32_t offset = address & EE_RAM_MASK;
	// Comparing with the room left avoids the overflow that offset + size could have. At offset
	// 0x1FFFFF0 there are 16 bytes left: a size of 16 fits and 17 gives null.
	if(size > EE_RAM_SIZE - offset)
	{
		return nullptr;
	}
	return eeRam + offset;
}
