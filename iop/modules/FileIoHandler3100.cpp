/*
 * Carries out the newer protocol's requests through ioman. The set-up call stores where answers
 * go; later requests run the file operation, put its result in the RPC reply and then call
 * SendAnswer, which writes an answer block to EE RAM and sends a packet. The stored address lives
 * in CFileIo, so it is part of saved states.
 */
#include "iop/modules/FileIoHandler3100.h"
#include <algorithm>
#include <cstring>
#include "iop/modules/Ioman.h"
#include "iop/modules/SifMan.h"

using namespace Iop;

namespace
{
	// The set-up call's answer, as bytes.
	const char SETUP_ANSWER[8] = {'.', '.', '.', '.', 'r', 'a', 'w', 'r'};

	struct PACKET
	{
		uint32_t size;
		uint32_t destination;
		uint32_t command;
		uint32_t optional;
	};
	static_assert(sizeof(PACKET) == 16);
}

CFileIo::CFileIoHandler3100::CFileIoHandler3100(CIoman& ioman, CFileIo& fileIo)
    : m_ioman(ioman)
    , m_fileIo(fileIo)
{
}

void CFileIo::CFileIoHandler3100::Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret,
                                         uint32_t retSize, uint8_t* eeRam)
{
	auto word = [args, argsSize](unsigned int index) { return GetRequestWord(args, argsSize, index); };
	int32_t result = 0;
	switch(method)
	{
	case METHOD_SETUP_3100:
		m_fileIo.m_keptWords.resultAddress = word(0);
		m_fileIo.m_keptWords.secondWord = word(1);
		if(ret != nullptr)
		{
			// A shorter reply buffer gets only the start of the answer: with room for 4 bytes,
			// just the four dots.
			memcpy(ret, SETUP_ANSWER, std::min<size_t>(retSize, sizeof(SETUP_ANSWER)));
		}
		return;
	case METHOD_OPEN:
		result = m_ioman.Open(word(3), GetRequestString(args, argsSize, 20).c_str());
		break;
	case METHOD_CLOSE:
		result = m_ioman.Close(word(3));
		break;
	case METHOD_READ:
	{
		uint32_t address = word(4);
		// A range that doesn't fit in EE RAM reaches ioman as a null pointer.
		result = m_ioman.Read(word(3), word(5), GetEeBuffer(eeRam, address, word(5)));
		// Only the bytes really read are reported; zero or a negative result has none.
		if(result > 0)
		{
			m_fileIo.NotifyEeRamWrite(address, static_cast<uint32_t>(result));
		}
		break;
	}
	case METHOD_SEEK:
		result = m_ioman.Seek(word(3), static_cast<int32_t>(word(4)), word(5));
		break;
	default:
		// Writes among them: this protocol has none.
		return;
	}
	SetResult(ret, retSize, static_cast<uint32_t>(result));
	SendAnswer(method, args, argsSize, static_cast<uint32_t>(result), eeRam);
}

void CFileIo::CFileIoHandler3100::SendAnswer(uint32_t method, const uint32_t* args, uint32_t argsSize, uint32_t result,
                                             uint8_t* eeRam)
{
	// The request's first three words are echoed around the method number, and the result follows
	// in word 4, at byte 16.
	const uint32_t answer[ANSWER_SIZE / 4] = {GetRequestWord(args, argsSize, 0),
	                                          method,
	                                          GetRequestWord(args, argsSize, 1),
	                                          GetRequestWord(args, argsSize, 2),
	                                          result,
	                                          0,
	                                          0,
	                                          0};
	uint32_t address = m_fileIo.m_keptWords.resultAddress;
	// An answer block outside EE RAM is left unwritten; the packet still goes.
	if(uint8_t* target = GetEeBuffer(eeRam, address, ANSWER_SIZE))
	{
		memcpy(target, answer, ANSWER_SIZE);
		m_fileIo.NotifyEeRamWrite(address, ANSWER_SIZE);
	}
	// Sent last, so the answer block is already in place when the EE hears of it. The packet
	// itself doesn't carry the result.
	const PACKET packet = {sizeof(PACKET), 0, PACKET_COMMAND, 0};
	m_fileIo.m_sifMan.SendPacket(&packet, sizeof(packet));
}
