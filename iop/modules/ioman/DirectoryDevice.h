#pragma once

#include <string>
#include "iop/modules/ioman/Device.h"

namespace Framework
{
	class CConfig;
}

namespace Iop
{
	namespace Ioman
	{
		// A host folder, named by a string preference read at every open so
		// that a changed folder counts at once.
		class CDirectoryDevice : public CDevice
		{
		public:
			enum : uint32_t
			{
				OPEN_READ_MAX = 1,
				OPEN_CREATE = 0x203,
			};

			CDirectoryDevice(Framework::CConfig& config, const char* preferenceName);

			// Flags 0 and 1 read, 0x203 creates or truncates for reading and
			// writing; others give nothing. Paths that could lead outside
			// the folder give nothing either.
			std::unique_ptr<Framework::CStream> GetFile(uint32_t flags, const char* path) override;

		private:
			Framework::CConfig& m_config;
			std::string m_preferenceName;
		};
	}
}
