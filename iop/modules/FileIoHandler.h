/*
 * Declares the interface through which CFileIo passes a request to whichever protocol handler is
 * active.
 */
#pragma once

#include <cstdint>
#include "iop/modules/FileIo.h"

namespace Iop
{
	// One of fileio's two request protocols.
	class CFileIo::CFileIoHandler
	{
	public:
		virtual ~CFileIoHandler() = default;

		virtual void Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
		                    uint8_t* eeRam) = 0;
	};
}
