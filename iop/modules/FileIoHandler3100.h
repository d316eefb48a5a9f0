#pragma once

#include "iop/modules/FileIoHandler.h"

namespace Iop
{
	// The newer protocol: requests from their fourth word on; every open,
	// close, read and seek also writes a 32-byte answer to the block the
	// set-up call named and tells the EE by a packet.
	class CFileIo::CFileIoHandler3100 : public CFileIo::CFileIoHandler
	{
	public:
		enum : uint32_t
		{
			METHOD_OPEN = 0,
			METHOD_CLOSE = 1,
			METHOD_READ = 2,
			METHOD_SEEK = 4,

			ANSWER_SIZE = 32,
			PACKET_COMMAND = 0x80000011,
		};

		CFileIoHandler3100(CIoman& ioman, CFileIo& fileIo);

		void Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
		            uint8_t* eeRam) override;

	private:
		void SendAnswer(uint32_t method, const uint32_t* args, uint32_t argsSize, uint32_t result, uint8_t* eeRam);

		CIoman& m_ioman;
		CFileIo& m_fileIo;
	};
}
