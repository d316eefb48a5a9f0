/*
 * Keeps the table of pad sockets and writes button presses straight into their buffers in EE RAM.
 * RPC calls arrive through m_server and end in ProcessSocketRequest, which creates sockets, sets
 * the status buffer and marks data as ready. SetButtonState later looks up the sockets by port and
 * changes their button word, at an offset that all sockets share. The table, status buffer address
 * and button offset go into saved states, since the running program relies on them.
 */
#include "iop/modules/DbcMan.h"
#include <cstdio>
#include <stdexcept>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/RegisterStateFile.h"
#include "iop/EeRam.h"
#include "iop/SifRpcWords.h"
#include "iop/modules/PadButtonBits.h"
#include "iop/modules/SifMan.h"

using namespace Iop;

namespace
{
	const char* const STATE_SOCKET_PREFIX = "iop_dbcman/socket_";
	// A regular expression, unlike the prefix above, so the dot before the extension is escaped.
	const char* const STATE_SOCKET_PATTERN = "iop_dbcman/socket_[0-9]+\\.xml";
	const char* const STATE_MEMBER_PATTERN = "iop_dbcman/(socket_[0-9]+|status)\\.xml";
	const char* const STATE_SOCKET_ID = "id";
	const char* const STATE_SOCKET_PORT = "port";
	const char* const STATE_SOCKET_SLOT = "slot";
	const char* const STATE_SOCKET_BUFFER1 = "buffer1";
	const char* const STATE_SOCKET_BUFFER2 = "buffer2";
	const char* const STATE_STATUS = "iop_dbcman/status.xml";
	const char* const STATE_STATUS_PATTERN = "iop_dbcman/status\\.xml";
	const char* const STATE_STATUS_BUFFER = "statusBuffer";
	const char* const STATE_STATUS_BUTTON_OFFSET = "buttonOffset";

	const uint8_t DATA_READY_FLAG = 0x20;
	const uint32_t DATA_WORD_0 = 4;
	const uint32_t DATA_WORD_1 = 124;
}

CDbcMan::CDbcMan(CSifMan& sifMan)
    : m_server([this](uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
                      uint8_t* eeRam) { ProcessRequest(method, args, argsSize, ret, retSize, eeRam); })
{
	// The SIF manager is given a pointer to a member, so this object has to stay in place for as
	// long as calls can arrive.
	sifMan.RegisterModule(SERVER_ID, &m_server);
}

std::string CDbcMan::GetId() const
{
	return "dbcman";
}

void CDbcMan::Invoke(CMIPSCpu&, unsigned int)
{
	throw std::runtime_error("Not implemented.");
}

void CDbcMan::ProcessRequest(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
                             uint8_t* eeRam)
{
	// Calls are told by their distance from the server's id: 0x80000904 gives 4, the status buffer
	// call. A method below the id wraps to a huge number and normally ends in the default case.
	// The data flag of this server is at byte 2.
	ProcessSocketRequest(method - SERVER_ID, 2, VERSION, args, argsSize, ret, retSize, eeRam);
}

bool CDbcMan::ProcessSocketRequest(uint32_t call, uint32_t flagOffset, uint32_t version, uint32_t* args,
                                   uint32_t argsSize, uint32_t* ret, uint32_t retSize, uint8_t* eeRam)
{
	switch(call)
	{
	case RPC_CREATE_SOCKET - SERVER_ID:
		// The reply carries the new socket's id in word 9, while the other calls answer from word
		// 0 on.
		SifRpcWords::SetReturn(ret, retSize, 9,
		                       CreateSocket(SifRpcWords::GetArgument(args, argsSize, 2),
		                                    SifRpcWords::GetArgument(args, argsSize, 3),
		                                    SifRpcWords::GetArgument(args, argsSize, 10),
		                                    SifRpcWords::GetArgument(args, argsSize, 11), eeRam));
		return true;
	case RPC_SET_STATUS_BUFFER - SERVER_ID:
		SetStatusBuffer(SifRpcWords::GetArgument(args, argsSize, 1), eeRam);
		SifRpcWords::SetReturn(ret, retSize, 0, 0);
		return true;
	case RPC_RECEIVE_DATA - SERVER_ID:
		ReceiveData(SifRpcWords::GetArgument(args, argsSize, 0), flagOffset, eeRam);
		SifRpcWords::SetReturn(ret, retSize, 0, 0);
		SifRpcWords::SetReturn(ret, retSize, 2, 1);
		SifRpcWords::SetReturn(ret, retSize, 3, 1);
		return true;
	case RPC_GET_VERSION - SERVER_ID:
		SifRpcWords::SetReturn(ret, retSize, 0, version);
		return true;
	default:
		return false;
	}
}

uint32_t CDbcMan::CreateSocket(uint32_t port, uint32_t slot, uint32_t buffer1, uint32_t buffer2, uint8_t* eeRam)
{
	// Ids count up from 0 and are not reused before a Reset. The id also picks the socket's word
	// in the status buffer.
	uint32_t id = m_nextSocketId++;
	SOCKET& socket = m_sockets[id];
	socket.port = port;
	socket.slot = slot;
	socket.buffer1 = buffer1;
	socket.buffer2 = buffer2;
	// Without a status buffer yet the socket's flag has nowhere to go.
	if(m_statusBuffer != 0)
	{
		// One word per socket, indexed by id: socket 3 has its word at byte 12.
		EeRam::WriteWord(eeRam, m_statusBuffer, 4 * id, 1);
	}
	return id;
}

void CDbcMan::SetStatusBuffer(uint32_t address, uint8_t* eeRam)
{
	m_statusBuffer = address;
	if(address != 0)
	{
		// Word 0 is also the word that belongs to socket 0.
		EeRam::WriteWord(eeRam, address, 0, 1);
	}
}

void CDbcMan::ReceiveData(uint32_t socketId, uint32_t flagOffset, uint8_t* eeRam)
{
	auto socket = m_sockets.find(socketId);
	// An unknown id is dropped here, and the caller still gets the normal reply.
	if(socket == m_sockets.end())
	{
		return;
	}
	uint32_t buffer = socket->second.buffer1;
	EeRam::WriteByte(eeRam, buffer, flagOffset, DATA_READY_FLAG);
	EeRam::WriteWord(eeRam, buffer, DATA_WORD_0, 1);
	EeRam::WriteWord(eeRam, buffer, DATA_WORD_1, 1);
}

void CDbcMan::SetButtonOffset(uint32_t offset)
{
	m_buttonOffset = offset;
}

void CDbcMan::SetButtonState(unsigned int pad, PS2::CControllerInfo::BUTTON button, bool pressed, uint8_t* ram)
{
	uint16_t bit = PadButtonBits::GetBit(button);
	// A zero bit means the button has no place in the button word, so no buffer needs a change.
	if(bit == 0)
	{
		return;
	}
	for(const auto& socket : m_sockets)
	{
		if(socket.second.port != pad)
		{
			continue;
		}
		uint8_t* word = EeRam::GetPointer(ram, socket.second.buffer1, m_buttonOffset, 2);
		// Only this socket is passed over when its button word can't be reached; others on the
		// same port are still updated.
		if(word == nullptr)
		{
			continue;
		}
		// Big-endian: its high byte first.
		uint16_t value = static_cast<uint16_t>((word[0] << 8) | word[1]);
		// Bits are active low: a press clears the bit and a release sets it. With 0xFFFF in the
		// buffer, pressing the button of bit 0x4000 gives 0xBFFF, stored as the bytes BF FF.
		value = pressed ? (value & ~bit) : (value | bit);
		word[0] = static_cast<uint8_t>(value >> 8);
		word[1] = static_cast<uint8_t>(value & 0xFF);
	}
}

// Axis values are ignored: this class writes only the digital button word.
void CDbcMan::SetAxisState(unsigned int, PS2::CControllerInfo::BUTTON, uint8_t, uint8_t*) {}

const CDbcMan::SocketMap& CDbcMan::GetSockets() const
{
	return m_sockets;
}

uint32_t CDbcMan::GetNextSocketId() const
{
	return m_nextSocketId;
}

uint32_t CDbcMan::GetStatusBuffer() const
{
	return m_statusBuffer;
}

uint32_t CDbcMan::GetButtonOffset() const
{
	return m_buttonOffset;
}

void CDbcMan::Reset()
{
	m_sockets.clear();
	m_nextSocketId = 0;
	m_statusBuffer = 0;
	m_buttonOffset = DEFAULT_BUTTON_OFFSET;
}

void CDbcMan::SaveState(Framework::CZipArchiveWriter& archive) const
{
	for(const auto& socket : m_sockets)
	{
		std::string name = STATE_SOCKET_PREFIX + std::to_string(socket.first) + ".xml";
		auto registerFile = new CRegisterStateFile(name.c_str());
		// The registers are set after the file is handed over, so this order relies on the archive
		// keeping the pointer and writing the contents later.
		archive.AddFile(registerFile);
		// The id is stored inside the member as well, which spares LoadState from parsing it out
		// of the name.
		registerFile->SetRegister32(STATE_SOCKET_ID, socket.first);
		registerFile->SetRegister32(STATE_SOCKET_PORT, socket.second.port);
		registerFile->SetRegister32(STATE_SOCKET_SLOT, socket.second.slot);
		registerFile->SetRegister32(STATE_SOCKET_BUFFER1, socket.second.buffer1);
		registerFile->SetRegister32(STATE_SOCKET_BUFFER2, socket.second.buffer2);
	}
	auto status = new CRegisterStateFile(STATE_STATUS);
	archive.AddFile(status);
	status->SetRegister32(STATE_STATUS_BUFFER, m_statusBuffer);
	status->SetRegister32(STATE_STATUS_BUTTON_OFFSET, m_buttonOffset);
}

void CDbcMan::LoadState(Framework::CZipArchiveReader& archive)
{
	// The sockets of the program running before the load point into memory
	// that is no longer its own: only the archive's are kept.
	m_sockets.clear();
	for(const std::string& name : archive.ListMemberNames(STATE_SOCKET_PATTERN))
	{
		auto stream = archive.OpenMember(name.c_str());
		CRegisterStateFile registerFile(*stream);
		uint32_t id = registerFile.GetRegister32(STATE_SOCKET_ID);
		SOCKET& socket = m_sockets[id];
		socket.port = registerFile.GetRegister32(STATE_SOCKET_PORT);
		socket.slot = registerFile.GetRegister32(STATE_SOCKET_SLOT);
		socket.buffer1 = registerFile.GetRegister32(STATE_SOCKET_BUFFER1);
		socket.buffer2 = registerFile.GetRegister32(STATE_SOCKET_BUFFER2);
		// The next id is only raised, so that a new socket can't take over a loaded one. With the
		// next id at 2, loading ids 0 and 4 makes it 5. The highest id is left out because adding
		// 1 to it wraps to 0.
		if(id + 1 > m_nextSocketId && id != ~0U)
		{
			m_nextSocketId = id + 1;
		}
	}
	// Archives from before the member keep the buffer and offset there are.
	if(!archive.ListMemberNames(STATE_STATUS_PATTERN).empty())
	{
		auto stream = archive.OpenMember(STATE_STATUS);
		CRegisterStateFile status(*stream);
		m_statusBuffer = status.GetRegister32(STATE_STATUS_BUFFER);
		m_buttonOffset = status.GetRegister32(STATE_STATUS_BUTTON_OFFSET);
	}
}

const char* CDbcMan::GetStateMemberPattern()
{
	return STATE_MEMBER_PATTERN;
}
