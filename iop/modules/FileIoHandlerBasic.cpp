/*
 * Carries out each fileio request of the older protocol as one CIoman call, reading its arguments
 * by word index and answering with the call's signed result.
 */
#include "iop/modules/FileIoHandlerBasic.h"
#include "iop/modules/Ioman.h"

using namespace Iop;

CFileIo::CFileIoHandlerBasic::CFileIoHandlerBasic(CIoman& ioman, CFileIo& fileIo)
    : m_ioman(ioman)
    , m_fileIo(fileIo)
{
}

void CFileIo::CFileIoHandlerBasic::Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret,
                                          uint32_t retSize, uint8_t* eeRam)
{
	auto word = [args, argsSize](unsigned int index) { return GetRequestWord(args, argsSize, index); };
	int32_t result = 0;
	switch(method)
	{
	case METHOD_OPEN:
		result = m_ioman.Open(word(0), GetRequestString(args, argsSize, 4).c_str());
		break;
	case METHOD_CLOSE:
		result = m_ioman.Close(word(0));
		break;
	case METHOD_READ:
	{
		uint32_t address = word(1);
		result = m_ioman.Read(word(0), word(2), GetEeBuffer(eeRam, address, word(2)));
		// A failed read answers -1, which would turn into a size of 0xFFFFFFFF, so only positive
		// counts are reported.
		if(result > 0)
		{
			m_fileIo.NotifyEeRamWrite(address, static_cast<uint32_t>(result));
		}
		break;
	}
	case METHOD_WRITE:
		result = m_ioman.Write(word(0), word(2), GetEeBuffer(eeRam, word(1), word(2)));
		break;
	case METHOD_SEEK:
		result = m_ioman.Seek(word(0), static_cast<int32_t>(word(1)), word(2));
		break;
	default:
		// An unknown method leaves the answer's words as they were.
		return;
	}
	SetResult(ret, retSize, static_cast<uint32_t>(result));
}
