#pragma once

#include <windows.h>
#include <vector>

namespace Framework
{
	namespace Win32
	{
		class CAcceleratorTableGenerator
		{
		public:
			// flags: FVIRTKEY, FCONTROL, FSHIFT, FALT as in ACCEL.
			void Insert(WORD command, WORD key, BYTE flags);
			// The caller destroys the table (DestroyAcceleratorTable).
			HACCEL Create() const;

		private:
			std::vector<ACCEL> m_entries;
		};
	}
}
