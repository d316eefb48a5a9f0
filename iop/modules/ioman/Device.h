#pragma once

#include <cstdint>
#include <memory>
#include "framework/Stream.h"

namespace Iop
{
	namespace Ioman
	{
		// Where the files of one device name ("host", "cdrom0", ...) come from.
		class CDevice
		{
		public:
			virtual ~CDevice() = default;

			// The file at path (the text after "device:") opened as the
			// flags ask, or null when there is none.
			virtual std::unique_ptr<Framework::CStream> GetFile(uint32_t flags, const char* path) = 0;
		};
	}
}
