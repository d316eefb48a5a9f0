#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "iop/PadListener.h"
#include "iop/SifModuleAdapter.h"
#include "iop/modules/Module.h"

namespace Framework
{
	class CZipArchiveReader;
	class CZipArchiveWriter;
}

namespace Iop
{
	class CSifMan;

	// "dbcman": the pad library's sockets, each a buffer in EE RAM whose
	// button word follows the pad of its port. Its module functions are not
	// implemented.
	class CDbcMan : public CModule, public CPadListener
	{
	public:
		enum : uint32_t
		{
			SERVER_ID = 0x80000900,

			RPC_CREATE_SOCKET = 0x80000901,
			RPC_SET_STATUS_BUFFER = 0x80000904,
			RPC_RECEIVE_DATA = 0x8000091A,
			RPC_GET_VERSION = 0x80000963,

			VERSION = 0x200,
			DEFAULT_BUTTON_OFFSET = 28,
		};

		struct SOCKET
		{
			uint32_t port = 0;
			uint32_t slot = 0;
			uint32_t buffer1 = 0;
			uint32_t buffer2 = 0;
		};
		typedef std::map<uint32_t, SOCKET> SocketMap;

		explicit CDbcMan(CSifMan& sifMan);

		std::string GetId() const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		void SetButtonState(unsigned int pad, PS2::CControllerInfo::BUTTON button, bool pressed, uint8_t* ram) override;
		void SetAxisState(unsigned int pad, PS2::CControllerInfo::BUTTON button, uint8_t value, uint8_t* ram) override;

		void ProcessRequest(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
		                    uint8_t* eeRam);

		// Shared with dbcman320, which serves the later library on the same
		// sockets.
		// The calls both servers answer alike, told by their offset from the
		// server's id; the socket's data flag is at the byte given. False for
		// a call that is not one of them.
		bool ProcessSocketRequest(uint32_t call, uint32_t flagOffset, uint32_t version, uint32_t* args,
		                          uint32_t argsSize, uint32_t* ret, uint32_t retSize, uint8_t* eeRam);
		uint32_t CreateSocket(uint32_t port, uint32_t slot, uint32_t buffer1, uint32_t buffer2, uint8_t* eeRam);
		void SetStatusBuffer(uint32_t address, uint8_t* eeRam);
		// Marks the socket's buffer as holding data, its flag at the byte given.
		void ReceiveData(uint32_t socketId, uint32_t flagOffset, uint8_t* eeRam);
		void SetButtonOffset(uint32_t offset);

		const SocketMap& GetSockets() const;
		uint32_t GetNextSocketId() const;
		uint32_t GetStatusBuffer() const;
		uint32_t GetButtonOffset() const;

		// Back to no sockets and no status buffer, as built.
		void Reset();
		void SaveState(Framework::CZipArchiveWriter& archive) const;
		void LoadState(Framework::CZipArchiveReader& archive);
		// The pattern every member of its matches: one per socket and the
		// status member, which older archives lack.
		static const char* GetStateMemberPattern();

	private:
		CSifModuleAdapter m_server;
		SocketMap m_sockets;
		uint32_t m_nextSocketId = 0;
		uint32_t m_statusBuffer = 0;
		uint32_t m_buttonOffset = DEFAULT_BUTTON_OFFSET;
	};
}
