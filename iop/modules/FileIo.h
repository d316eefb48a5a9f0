#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include "iop/SifModule.h"
#include "iop/modules/Module.h"

namespace Framework
{
	class CZipArchiveReader;
	class CZipArchiveWriter;
}

namespace Iop
{
	class CIoman;
	class CSifMan;

	// "fileio", the RPC server 0x80000001: EE programs' files through
	// ioman. Two protocols exist; the first call picks one for good (method
	// 255 the newer one, which also answers every request by a packet).
	// What was picked, and the two words the newer protocol keeps, are the
	// program's: they go into a state member of their own.
	class CFileIo : public CSifModule, public CModule
	{
	public:
		class CFileIoHandler;
		class CFileIoHandlerBasic;
		class CFileIoHandler3100;

		enum : uint32_t
		{
			SERVER_ID = 0x80000001,
			METHOD_SETUP_3100 = 255,

			// EE buffers are offsets into its 32 MiB.
			EE_RAM_MASK = 0x1FFFFFF,
			EE_RAM_SIZE = 0x2000000,
		};

		enum MODE : uint32_t
		{
			MODE_NONE = 0,
			MODE_BASIC = 1,
			MODE_3100 = 2,
		};

		// What the newer protocol's set-up call keeps: where the answers go
		// in EE RAM, and its second word.
		struct KEPT_WORDS
		{
			uint32_t resultAddress = 0;
			uint32_t secondWord = 0;
		};

		// Called after the server wrote into EE RAM (read data, answers), so
		// that compiled code over those bytes can be dropped.
		typedef std::function<void(uint32_t address, uint32_t size)> EeRamWriteHandler;

		// Registers itself with the SIF manager.
		CFileIo(CSifMan& sifMan, CIoman& ioman);
		~CFileIo() override;

		std::string GetId() const override;
		// No module functions: an import call throws.
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;
		// Always answers at once.
		bool Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
		            uint8_t* eeRam) override;

		MODE GetMode() const;
		const KEPT_WORDS& GetKeptWords() const;
		void SetEeRamWriteHandler(EeRamWriteHandler handler);

		void SaveState(Framework::CZipArchiveWriter& archive) const;
		// Takes the protocol and the kept words back; a damaged member
		// throws before anything changes.
		void LoadState(Framework::CZipArchiveReader& archive);
		static const char* const STATE_MEMBER;

		// Helpers of the handlers. Request words past the block read as 0,
		// and a string ends at the block's end.
		static uint32_t GetRequestWord(const uint32_t* args, uint32_t argsSize, unsigned int index);
		static std::string GetRequestString(const uint32_t* args, uint32_t argsSize, uint32_t offset);
		static void SetResult(uint32_t* ret, uint32_t retSize, uint32_t value);
		// The host pointer of an EE buffer, or null unless it fits in RAM.
		static uint8_t* GetEeBuffer(uint8_t* eeRam, uint32_t address, uint32_t size);

	private:
		void SetMode(MODE mode);
		void NotifyEeRamWrite(uint32_t address, uint32_t size);

		CSifMan& m_sifMan;
		CIoman& m_ioman;
		MODE m_mode = MODE_NONE;
		KEPT_WORDS m_keptWords;
		std::unique_ptr<CFileIoHandler> m_handler;
		EeRamWriteHandler m_eeRamWriteHandler;
	};
}
