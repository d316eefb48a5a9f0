#pragma once

#include "iop/modules/FileIoHandler.h"

namespace Iop
{
	// The older protocol: the request's words from the first on, the result
	// in the answer's first word.
	class CFileIo::CFileIoHandlerBasic : public CFileIo::CFileIoHandler
	{
	public:
		enum : uint32_t
		{
			METHOD_OPEN = 0,
			METHOD_CLOSE = 1,
			METHOD_READ = 2,
			METHOD_WRITE = 3,
			METHOD_SEEK = 4,
		};

		CFileIoHandlerBasic(CIoman& ioman, CFileIo& fileIo);

		void Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
		            uint8_t* eeRam) override;

	private:
		CIoman& m_ioman;
		CFileIo& m_fileIo;
	};
}
