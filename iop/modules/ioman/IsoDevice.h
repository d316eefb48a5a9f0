#pragma once

#include <functional>
#include "iop/modules/ioman/Device.h"

class CISO9660;

namespace Iop
{
	namespace Ioman
	{
		// The disc in cdrom0. It asks the machine for its image at every
		// open, so it follows every mount and unmount.
		class CIsoDevice : public CDevice
		{
		public:
			enum : uint32_t
			{
				OPEN_READ = 1,
			};

			// The mounted image, or null.
			typedef std::function<CISO9660*()> ImageGetter;

			explicit CIsoDevice(ImageGetter image);

			// Flags 1 only, and only while a disc is mounted; '\' separates
			// like '/'.
			std::unique_ptr<Framework::CStream> GetFile(uint32_t flags, const char* path) override;

		private:
			ImageGetter m_image;
		};
	}
}
