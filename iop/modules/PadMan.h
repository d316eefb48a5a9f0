/*
 * Keeps the pad's state in the EE program's own memory, in an area of two consecutive records
 * whose address the program gives when it opens port 0. The RPC side, ProcessRequest and Open,
 * settles address and layout and fills in both records; the listener side, SetButtonState and
 * SetAxisState, then changes record 1. CPadDataHandler gives the two layouts the same set of
 * fields, so the templates that write records exist once and take the layout as their parameter.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "iop/PadListener.h"
#include "iop/SifModuleAdapter.h"
#include "iop/modules/Module.h"

namespace Framework
{
	class CZipArchiveReader;
	class CZipArchiveWriter;
}

namespace Iop
{
	class CSifMan;

	// "padman": writes the pad's state straight into the two records the EE
	// program's pad library registered in EE RAM. Its module functions are
	// not implemented.
	class CPadMan : public CModule, public CPadListener
	{
	public:
		enum : uint32_t
		{
			SERVER_ID_0 = 0x80000100,
			SERVER_ID_1 = 0x80000101,
			SERVER_ID_2 = 0x8000010F,
			// Not 0x8000011F: the library binds this one.
			SERVER_ID_3 = 0x0000011F,

			COMMAND_OPEN = 1,
			// Handled exactly like COMMAND_OPEN.
			COMMAND_OPEN_ALT = 0x80000100,
			COMMAND_8 = 8,
			COMMAND_SET_EXEX = 16,
			COMMAND_18 = 18,
		};

		// The values are written to saved states as numbers, so renumbering them would make older
		// states select the wrong layout.
		enum PAD_DATA_TYPE : uint32_t
		{
			PAD_DATA_STD = 0,
			PAD_DATA_EXEX = 1,
		};

		// Record layouts (stored in EE RAM, so fixed).
		struct PADDATA
		{
			uint32_t recordIndex;
			uint8_t byteA;
			uint8_t byteB;
			uint8_t byteC;
			uint8_t reserved0;
			// Bytes 2 and 3 are the button word, high byte first, and 4 to 7 are right x, right y,
			// left x, left y. PADDATAEXEX uses the same indices in its own data.
			uint8_t data[32];
			uint32_t wordB;
			uint8_t reserved1[20];
		};

		struct PADDATAEXEX
		{
			uint8_t data[80];
			uint16_t table[4];
			uint32_t recordIndex;
			uint32_t reserved0;
			uint32_t wordB;
			uint8_t reserved1;
			uint8_t byteD;
			uint8_t reserved2[2];
			// byteF comes before byteE here, at 104 and 105.
			uint8_t byteF;
			uint8_t byteE;
			uint8_t reserved3[6];
			uint8_t byteA;
			uint8_t byteB;
			uint8_t byteC;
			uint8_t reserved4[13];
		};

		// One record of either layout.
		class CPadDataInterface
		{
		public:
			virtual ~CPadDataInterface() = default;
			// An index past the layout's data is ignored on writing and reads as 0.
			virtual void SetData(unsigned int index, uint8_t value) = 0;
			virtual uint8_t GetData(unsigned int index) const = 0;
			virtual void SetRecordIndex(uint32_t value) = 0;
			virtual void SetByteA(uint8_t value) = 0;
			virtual void SetByteB(uint8_t value) = 0;
			virtual void SetWordB(uint32_t value) = 0;
			virtual void SetByteC(uint8_t value) = 0;
			virtual void SetByteD(uint8_t value) = 0;
			virtual void SetByteE(uint8_t value) = 0;
			// The index counts 16-bit entries, not bytes.
			virtual void SetTableEntry(unsigned int index, uint16_t value) = 0;
			virtual void SetByteF(uint8_t value) = 0;
		};

		// Over a record that lies whole in EE RAM.
		template <typename RecordType> class CPadDataHandler : public CPadDataInterface
		{
		public:
			// Keeps the pointer without checking it, so callers test GetRecord's result for null
			// first. The handler writes straight to EE RAM and is meant for one short use.
			explicit CPadDataHandler(uint8_t* record)
			    : m_record(record)
			{
			}
			void SetData(unsigned int index, uint8_t value) override;
			uint8_t GetData(unsigned int index) const override;
			void SetRecordIndex(uint32_t value) override;
			void SetByteA(uint8_t value) override;
			void SetByteB(uint8_t value) override;
			void SetWordB(uint32_t value) override;
			void SetByteC(uint8_t value) override;
			void SetByteD(uint8_t value) override;
			void SetByteE(uint8_t value) override;
			void SetTableEntry(unsigned int index, uint16_t value) override;
			void SetByteF(uint8_t value) override;

		private:
			template <typename T> void Store(size_t offset, T value)
			{
				// Copying bytes works at any alignment, which matters because the area's address
				// comes from the guest. Values are stored in the host's byte order.
				memcpy(m_record + offset, &value, sizeof(T));
			}
			uint8_t* m_record;
		};

		explicit CPadMan(CSifMan& sifMan);

		std::string GetId() const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		void SetButtonState(unsigned int pad, PS2::CControllerInfo::BUTTON button, bool pressed, uint8_t* ram) override;
		void SetAxisState(unsigned int pad, PS2::CControllerInfo::BUTTON button, uint8_t value, uint8_t* ram) override;

		// The server of the four ids (the command is request word 0).
		void ProcessRequest(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
		                    uint8_t* eeRam);
		// The slot is accepted but not used.
		void Open(uint32_t port, uint32_t slot, uint32_t padDataAddress, uint8_t* eeRam);

		uint32_t GetPadDataAddress() const;
		uint32_t GetPadDataType() const;

		// Back to no pad area, as built.
		void Reset();
		void SaveState(Framework::CZipArchiveWriter& archive) const;
		void LoadState(Framework::CZipArchiveReader& archive);
		// The archive members SaveState writes and LoadState opens.
		static std::vector<std::string> GetStateMemberNames();

	private:
		template <typename RecordType> void InitializeRecords(uint8_t* eeRam);
		template <typename RecordType> void ChangeButton(uint16_t bit, bool pressed, uint8_t* eeRam);
		template <typename RecordType> void ChangeAxis(unsigned int axis, uint8_t value, uint8_t* eeRam);
		// Record index of the area, or null when there's no area or the
		// record doesn't fit in EE RAM.
		template <typename RecordType> uint8_t* GetRecord(uint8_t* eeRam, uint32_t index) const;

		CSifModuleAdapter m_server;
		// Zero means no area. Set by Open for port 0, by Reset and by LoadState.
		uint32_t m_padDataAddress = 0;
		// Selects the template instance on each open and each change, so it has to match the
		// layout the records were filled in with.
		uint32_t m_padDataType = PAD_DATA_STD;
	};
}

// The guest reads these records by fixed offsets, and GetRecord uses the sizes as the distance
// between records. A field added or moved by mistake stops the build here.
static_assert(sizeof(Iop::CPadMan::PADDATA) == 64);
static_assert(offsetof(Iop::CPadMan::PADDATA, byteA) == 4);
static_assert(offsetof(Iop::CPadMan::PADDATA, byteB) == 5);
static_assert(offsetof(Iop::CPadMan::PADDATA, byteC) == 6);
static_assert(offsetof(Iop::CPadMan::PADDATA, data) == 8);
static_assert(offsetof(Iop::CPadMan::PADDATA, wordB) == 40);
static_assert(sizeof(Iop::CPadMan::PADDATAEXEX) == 128);
static_assert(offsetof(Iop::CPadMan::PADDATAEXEX, table) == 80);
static_assert(offsetof(Iop::CPadMan::PADDATAEXEX, recordIndex) == 88);
static_assert(offsetof(Iop::CPadMan::PADDATAEXEX, wordB) == 96);
static_assert(offsetof(Iop::CPadMan::PADDATAEXEX, byteD) == 101);
static_assert(offsetof(Iop::CPadMan::PADDATAEXEX, byteF) == 104);
static_assert(offsetof(Iop::CPadMan::PADDATAEXEX, byteE) == 105);
static_assert(offsetof(Iop::CPadMan::PADDATAEXEX, byteA) == 112);
static_assert(offsetof(Iop::CPadMan::PADDATAEXEX, byteB) == 113);
static_assert(offsetof(Iop::CPadMan::PADDATAEXEX, byteC) == 114);
