#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include "framework/Stream.h"
#include "iop/modules/Module.h"
#include "iop/modules/ioman/Device.h"

namespace Framework
{
	class CConfig;
}

namespace Iop
{
	// "ioman": device names ("host:", "cdrom0:", ...) mapped to host-side
	// devices, and the handles of the files opened on them. IOP code, the
	// fileio server and the host itself (disc boot, the EE's debug output)
	// all go through it.
	class CIoman : public CModule
	{
	public:
		enum : uint32_t
		{
			FUNCTION_OPEN = 4,
			FUNCTION_CLOSE = 5,
			FUNCTION_READ = 6,
			FUNCTION_LSEEK = 8,
			FUNCTION_FAIL = 21,

			HANDLE_STDOUT = 1,
			HANDLE_STDERR = 2,
			FIRST_HANDLE = 3,

			WHENCE_SET = 0,
			WHENCE_CURRENT = 1,
			WHENCE_END = 2,

			// IOP buffers are offsets into its 2 MiB.
			IOP_RAM_MASK = 0x1FFFFF,
			IOP_RAM_SIZE = 0x200000,
		};

		typedef std::shared_ptr<Ioman::CDevice> DevicePtr;

		// Closes its handle when it goes.
		class CFile
		{
		public:
			CFile(uint32_t handle, CIoman& ioman);
			~CFile();

			CFile(const CFile&) = delete;
			CFile& operator=(const CFile&) = delete;

			operator uint32_t() const;

		private:
			uint32_t m_handle;
			CIoman& m_ioman;
		};

		// Declares "iop.fileio.stdlogging" in the store; when it is true,
		// handles 1 and 2 append to "ps2_stdout.txt" and "ps2_stderr.txt" in
		// the current folder. Without a store it counts as false.
		CIoman(uint8_t* ram, Framework::CConfig* config);
		~CIoman() override;

		std::string GetId() const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		// Replaces a device of the same name.
		void RegisterDevice(const char* name, const DevicePtr& device);

		// Each prints its error line and answers -1 on failure; nothing
		// leaves them. A null buffer is refused ("Invalid buffer.").
		int32_t Open(uint32_t flags, const char* path);
		int32_t Close(uint32_t handle);
		int32_t Read(uint32_t handle, uint32_t size, void* buffer);
		int32_t Write(uint32_t handle, uint32_t size, const void* buffer);
		// Whence 0 from the start, 1 from the current position, 2 from the
		// end; the new position.
		int32_t Seek(uint32_t handle, int32_t offset, uint32_t whence);

		// Throws "Invalid file handle." for a handle that isn't open.
		Framework::CStream* GetFileStream(uint32_t handle);

		static const char* const PREF_STDLOGGING;

	private:
		typedef std::map<uint32_t, std::unique_ptr<Framework::CStream>> FileMap;
		typedef std::map<std::string, DevicePtr> DeviceMap;

		uint32_t InvokeRead(uint32_t handle, uint32_t address, uint32_t size);

		uint8_t* m_ram;
		FileMap m_files;
		DeviceMap m_devices;
		uint32_t m_nextHandle = FIRST_HANDLE;
	};
}
