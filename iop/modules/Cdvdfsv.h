#pragma once

#include <cstdint>
#include <functional>
#include "iop/SifModuleAdapter.h"
#include "iop/modules/Module.h"

class CISO9660;

namespace Iop
{
	class CSifMan;

	// "cdvdfsv": the disc RPC servers of EE programs. Every call answers at
	// once, read straight from the mounted image.
	class CCdvdfsv : public CModule
	{
	public:
		enum : uint32_t
		{
			SERVER_INIT = 0x80000592,
			SERVER_SCMD = 0x80000593,
			SERVER_NCMD = 0x80000595,
			SERVER_SEARCHFILE = 0x80000597,
			SERVER_DISKREADY = 0x8000059C,
		};

		enum : uint32_t
		{
			NCMD_READ = 1,
			NCMD_STREAM = 9,
			NCMD_READIOPMEM = 13,

			STREAM_START = 1,
			STREAM_READ = 2,
			STREAM_STOP = 3,
			STREAM_SEEK = 4,
			STREAM_STAT = 5,
			STREAM_INIT = 9,
		};

		enum : uint32_t
		{
			EE_RAM_SIZE = 0x2000000,
			EE_BUFFER_MASK = 0x1FFFFFF,
			IOP_BUFFER_MASK = 0x1FFFFF,
			// Where the path of a file search starts in the request, and the
			// room it has there with its terminator.
			SEARCH_PATH_OFFSET = 36,
			SEARCH_PATH_SIZE = 256,
		};

		// Memory written by a read (offset in EE or IOP RAM, size): compiled
		// code there is stale.
		typedef std::function<void(uint32_t address, uint32_t size)> WriteHandler;

		// Registers the five servers when a SIF manager is given (not owned).
		CCdvdfsv(CSifMan* sifMan, uint8_t* iopRam);

		CCdvdfsv(const CCdvdfsv&) = delete;
		CCdvdfsv& operator=(const CCdvdfsv&) = delete;

		std::string GetId() const override;
		// No IOP code calls it: any function fails with "Not implemented.".
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		// Not owned; null when no disc is mounted.
		void SetIsoImage(CISO9660* image);
		void SetEeWriteHandler(WriteHandler handler);
		void SetIopWriteHandler(WriteHandler handler);
		uint32_t GetStreamPosition() const;

	private:
		typedef uint32_t* Words;

		void InvokeInit(uint32_t method, Words args, uint32_t argsSize, Words ret, uint32_t retSize, uint8_t* eeRam);
		void InvokeScmd(uint32_t method, Words args, uint32_t argsSize, Words ret, uint32_t retSize, uint8_t* eeRam);
		void InvokeNcmd(uint32_t method, Words args, uint32_t argsSize, Words ret, uint32_t retSize, uint8_t* eeRam);
		void InvokeSearchFile(uint32_t method, Words args, uint32_t argsSize, Words ret, uint32_t retSize,
		                      uint8_t* eeRam);
		void InvokeDiskReady(uint32_t method, Words args, uint32_t argsSize, Words ret, uint32_t retSize,
		                     uint8_t* eeRam);

		void Read(Words args, uint32_t argsSize, Words ret, uint32_t retSize, uint8_t* eeRam);
		void StreamCmd(Words args, uint32_t argsSize, Words ret, uint32_t retSize, uint8_t* eeRam);
		void ReadIopMem(Words args, uint32_t argsSize, Words ret, uint32_t retSize);
		void SearchFile(Words args, uint32_t argsSize, Words ret, uint32_t retSize);

		// Sectors into EE RAM at the masked buffer; the sectors started.
		uint32_t ReadToEe(uint8_t* eeRam, uint32_t buffer, uint32_t sector, uint32_t count);

		uint8_t* m_iopRam;
		CISO9660* m_image = nullptr;
		uint32_t m_streamPosition = 0;
		WriteHandler m_eeWriteHandler;
		WriteHandler m_iopWriteHandler;

		CSifModuleAdapter m_initServer;
		CSifModuleAdapter m_scmdServer;
		CSifModuleAdapter m_ncmdServer;
		CSifModuleAdapter m_searchFileServer;
		CSifModuleAdapter m_diskReadyServer;
	};
}
