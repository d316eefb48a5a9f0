#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include "iop/SifModuleAdapter.h"
#include "iop/modules/Module.h"

namespace Framework
{
	class CConfig;
}

namespace Iop
{
	class CSifMan;

	// "mcserv": the memory-card server of EE programs. The two cards are host
	// folders named by preferences read at each request; a save is a
	// sub-folder. Its module functions are not implemented.
	class CMcServ : public CModule
	{
	public:
		enum : uint32_t
		{
			SERVER_ID = 0x80000400,

			METHOD_GETINFO = 1,
			METHOD_OPEN = 2,
			METHOD_CLOSE = 3,
			METHOD_SEEK = 4,
			METHOD_READ = 5,
			METHOD_WRITE = 6,
			METHOD_CHDIR = 12,
			METHOD_GETDIR = 13,
			METHOD_VERSION = 254,

			OPEN_READ = 1,
			OPEN_READ_WRITE = 2,
			OPEN_MAKE_FOLDER = 0x40,
			OPEN_CREATE = 0x202,

			ENTRY_SIZE = 64,
			ENTRY_NAME_OFFSET = 32,
			ENTRY_NAME_MAX = 31,
			ATTRIBUTES_FOLDER = 0x8427,
			ATTRIBUTES_FILE = 0x8497,
		};

		enum RESULT : int32_t
		{
			RESULT_OK = 0,
			RESULT_FAILED = -1,
			RESULT_BAD_PATH = -4,
		};

		// Called after the server wrote into EE RAM (read data, directory
		// entries, the card information), so that compiled code over those
		// bytes can be dropped.
		typedef std::function<void(uint32_t address, uint32_t size)> EeRamWriteHandler;

		// config may be null: every card is missing then.
		CMcServ(CSifMan& sifMan, Framework::CConfig* config);
		~CMcServ() override;
		CMcServ(const CMcServ&) = delete;
		CMcServ& operator=(const CMcServ&) = delete;

		std::string GetId() const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;
		void SetEeRamWriteHandler(EeRamWriteHandler handler);

		void ProcessRequest(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
		                    uint8_t* eeRam);

		// '*' matches any run of characters but '/'; the others match
		// regardless of case.
		static bool MatchPattern(const std::string& pattern, const std::string& path);

	private:
		// The request block with its size: words and texts past it are refused.
		struct REQUEST
		{
			const uint8_t* bytes;
			uint32_t size;
			uint32_t Word(uint32_t offset) const;
			// The zero-terminated text from offset, or false when it doesn't
			// end inside the block.
			bool Text(uint32_t offset, std::string& text) const;
		};

		int32_t GetInfo(const REQUEST&, uint8_t* eeRam);
		int32_t Open(const REQUEST&);
		int32_t Close(const REQUEST&);
		int32_t Seek(const REQUEST&);
		int32_t Read(const REQUEST&, uint8_t* eeRam);
		int32_t Write(const REQUEST&, uint8_t* eeRam);
		int32_t ChDir(const REQUEST&);
		int32_t GetDir(const REQUEST&, uint8_t* eeRam);

		// The card folder of port 0 or 1 as set now; false when unset.
		bool GetCardFolder(uint32_t port, std::string& folder) const;
		FILE* FindFile(uint32_t handle) const;
		void NotifyEeRamWrite(uint32_t address, uint32_t size);

		Framework::CConfig* m_config = nullptr;
		EeRamWriteHandler m_eeRamWriteHandler;
		CSifModuleAdapter m_server;
		std::map<uint32_t, FILE*> m_files;
		uint32_t m_nextHandle = 1;
	};
}
