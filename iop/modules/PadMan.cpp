/*
 * Turns button and axis changes on the host into bytes of the pad records in EE RAM. Requests to
 * the four server ids end in ProcessRequest, where an open command stores the area's address and
 * fills in both records, and another command selects the larger layout. Later changes come in
 * through SetButtonState or SetAxisState, which pick the template for the current layout, look the
 * record up afresh and rewrite a few of its bytes. While the stored address is zero, changes are
 * dropped.
 */
#include "iop/modules/PadMan.h"
#include <stdexcept>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/RegisterStateFile.h"
#include "iop/EeRam.h"
#include "iop/SifRpcWords.h"
#include "iop/modules/PadButtonBits.h"
#include "iop/modules/SifMan.h"

using namespace Iop;

namespace
{
	const char* const STATE_PADDATA = "iop_padman/paddata.xml";
	const char* const STATE_PADDATA_ADDRESS = "address";
	const char* const STATE_PADDATA_TYPE = "type";

	// The data bytes the axes land in: left x, left y, right x, right y.
	const unsigned int AXIS_DATA_INDEX[4] = {6, 7, 4, 5};

	// Goes into data byte 1 at each change, and into byteD of record 1 when the records are filled
	// in.
	const uint8_t DATA_MODE = 0x70;
	// The rest position of a stick axis, the middle of 0 to 255.
	const uint8_t AXIS_CENTRE = 0x7F;
}

// The two layouts' fields. PADDATA has no place for the fields D, E, F and
// the table.

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATA>::SetData(unsigned int index, uint8_t value)
{
	// Without this bound, index 32 would land on wordB, which follows the data at offset 40.
	if(index < sizeof(PADDATA::data))
	{
		Store(offsetof(PADDATA, data) + index, value);
	}
}

template <> uint8_t CPadMan::CPadDataHandler<CPadMan::PADDATA>::GetData(unsigned int index) const
{
	return (index < sizeof(PADDATA::data)) ? m_record[offsetof(PADDATA, data) + index] : 0;
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATA>::SetRecordIndex(uint32_t value)
{
	Store(offsetof(PADDATA, recordIndex), value);
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATA>::SetByteA(uint8_t value)
{
	Store(offsetof(PADDATA, byteA), value);
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATA>::SetByteB(uint8_t value)
{
	Store(offsetof(PADDATA, byteB), value);
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATA>::SetWordB(uint32_t value)
{
	Store(offsetof(PADDATA, wordB), value);
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATA>::SetByteC(uint8_t value)
{
	Store(offsetof(PADDATA, byteC), value);
}

// This and the other empty bodies let InitializeRecords run the same steps for both layouts.
template <> void CPadMan::CPadDataHandler<CPadMan::PADDATA>::SetByteD(uint8_t) {}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATA>::SetByteE(uint8_t) {}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATA>::SetTableEntry(unsigned int, uint16_t) {}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATA>::SetByteF(uint8_t) {}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATAEXEX>::SetData(unsigned int index, uint8_t value)
{
	if(index < sizeof(PADDATAEXEX::data))
	{
		Store(offsetof(PADDATAEXEX, data) + index, value);
	}
}

template <> uint8_t CPadMan::CPadDataHandler<CPadMan::PADDATAEXEX>::GetData(unsigned int index) const
{
	return (index < sizeof(PADDATAEXEX::data)) ? m_record[offsetof(PADDATAEXEX, data) + index] : 0;
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATAEXEX>::SetRecordIndex(uint32_t value)
{
	Store(offsetof(PADDATAEXEX, recordIndex), value);
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATAEXEX>::SetByteA(uint8_t value)
{
	Store(offsetof(PADDATAEXEX, byteA), value);
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATAEXEX>::SetByteB(uint8_t value)
{
	Store(offsetof(PADDATAEXEX, byteB), value);
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATAEXEX>::SetWordB(uint32_t value)
{
	Store(offsetof(PADDATAEXEX, wordB), value);
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATAEXEX>::SetByteC(uint8_t value)
{
	Store(offsetof(PADDATAEXEX, byteC), value);
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATAEXEX>::SetByteD(uint8_t value)
{
	Store(offsetof(PADDATAEXEX, byteD), value);
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATAEXEX>::SetByteE(uint8_t value)
{
	Store(offsetof(PADDATAEXEX, byteE), value);
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATAEXEX>::SetTableEntry(unsigned int index, uint16_t value)
{
	// The table has 4 entries of 2 bytes. Entry 3 is stored at 80 + 6 = 86; an entry 4 would
	// overwrite recordIndex at 88, so it is dropped.
	if(index < sizeof(PADDATAEXEX::table) / sizeof(uint16_t))
	{
		Store(offsetof(PADDATAEXEX, table) + 2 * index, value);
	}
}

template <> void CPadMan::CPadDataHandler<CPadMan::PADDATAEXEX>::SetByteF(uint8_t value)
{
	Store(offsetof(PADDATAEXEX, byteF), value);
}

// One adapter answers for all four ids. Its lambda holds this, so the object has to stay where it
// was built for as long as requests can arrive.
CPadMan::CPadMan(CSifMan& sifMan)
    : m_server([this](uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
                      uint8_t* eeRam) { ProcessRequest(method, args, argsSize, ret, retSize, eeRam); })
{
	for(uint32_t id : {SERVER_ID_0, SERVER_ID_1, SERVER_ID_2, SERVER_ID_3})
	{
		sifMan.RegisterModule(id, &m_server);
	}
}

std::string CPadMan::GetId() const
{
	return "padman";
}

void CPadMan::Invoke(CMIPSCpu&, unsigned int)
{
	throw std::runtime_error("Not implemented.");
}

void CPadMan::ProcessRequest(uint32_t, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
                             uint8_t* eeRam)
{
	switch(SifRpcWords::GetArgument(args, argsSize, 0))
	{
	case COMMAND_OPEN:
	case COMMAND_OPEN_ALT:
		// Request words 1, 2 and 4 are port, slot and area address; word 3 is not read.
		Open(SifRpcWords::GetArgument(args, argsSize, 1), SifRpcWords::GetArgument(args, argsSize, 2),
		     SifRpcWords::GetArgument(args, argsSize, 4), eeRam);
		// The answer is 1 also when Open had no area to fill in.
		SifRpcWords::SetReturn(ret, retSize, 3, 1);
		break;
	case COMMAND_8:
		SifRpcWords::SetReturn(ret, retSize, 5, 1);
		break;
	case COMMAND_SET_EXEX:
		// Existing records are not converted: the new layout is written by the next open, so a
		// program has to send this command before it opens the port.
		m_padDataType = PAD_DATA_EXEX;
		SifRpcWords::SetReturn(ret, retSize, 3, 1);
		break;
	case COMMAND_18:
		SifRpcWords::SetReturn(ret, retSize, 3, 0x400);
		break;
	// The reply words are left as they were for other commands.
	default:
		break;
	}
}

void CPadMan::Open(uint32_t port, uint32_t, uint32_t padDataAddress, uint8_t* eeRam)
{
	// Both ports' records live in the area of port 0.
	if(port == 0)
	{
		// An open of another port ignores its own address but still fills in both records of the
		// known area again.
		m_padDataAddress = padDataAddress;
	}
	if(m_padDataAddress == 0)
	{
		return;
	}
	switch(m_padDataType)
	{
	case PAD_DATA_STD:
		InitializeRecords<PADDATA>(eeRam);
		break;
	case PAD_DATA_EXEX:
		InitializeRecords<PADDATAEXEX>(eeRam);
		break;
	// LoadState takes the type as it was stored, so a value outside the enum can get here; no
	// record is written then.
	default:
		break;
	}
}

template <typename RecordType> uint8_t* CPadMan::GetRecord(uint8_t* eeRam, uint32_t index) const
{
	if(m_padDataAddress == 0)
	{
		return nullptr;
	}
	// Records lie back to back: record 1 starts 64 bytes into the area for PADDATA and 128 bytes
	// for PADDATAEXEX.
	return EeRam::GetPointer(eeRam, m_padDataAddress, index * sizeof(RecordType), sizeof(RecordType));
}

template <typename RecordType> void CPadMan::InitializeRecords(uint8_t* eeRam)
{
	for(uint32_t index = 0; index < 2; index++)
	{
		uint8_t* record = GetRecord<RecordType>(eeRam, index);
		if(record == nullptr)
		{
			// Each record is checked by itself, so one that fits is filled in even if the other
			// doesn't.
			continue;
		}
		CPadDataHandler<RecordType> padData(record);
		padData.SetRecordIndex(index);
		padData.SetByteA(6);
		padData.SetByteB(0);
		padData.SetWordB(32);
		padData.SetByteC(1);
		// Data bytes 4 to 7 are the four axes; both sticks start centred.
		for(unsigned int i = 4; i < 8; i++)
		{
			padData.SetData(i, AXIS_CENTRE);
		}
		if(index == 1)
		{
			padData.SetByteD(DATA_MODE);
			padData.SetByteE(0);
			padData.SetTableEntry(0, 7);
			padData.SetByteF(4);
		}
	}
}

// Rewrites one bit of the button word and keeps the others. The word is stored high byte first:
// with 0xFFFF in the record, pressing cross (0x0040) gives 0xFFBF, so data byte 2 becomes 0xFF and
// byte 3 becomes 0xBF. Releasing it brings back 0xFFFF.
template <typename RecordType> void CPadMan::ChangeButton(uint16_t bit, bool pressed, uint8_t* eeRam)
{
	uint8_t* record = GetRecord<RecordType>(eeRam, 1);
	if(record == nullptr)
	{
		return;
	}
	CPadDataHandler<RecordType> padData(record);
	uint16_t word = static_cast<uint16_t>((padData.GetData(2) << 8) | padData.GetData(3));
	word &= ~bit;
	if(!pressed)
	{
		word |= bit;
	}
	padData.SetByteB(0);
	padData.SetData(2, static_cast<uint8_t>(word >> 8));
	padData.SetData(3, static_cast<uint8_t>(word & 0xFF));
	// InitializeRecords doesn't write data bytes 0 and 1, so the first change after an open is
	// what fills them in.
	padData.SetData(0, 0);
	padData.SetData(1, DATA_MODE);
}

template <typename RecordType> void CPadMan::ChangeAxis(unsigned int axis, uint8_t value, uint8_t* eeRam)
{
	uint8_t* record = GetRecord<RecordType>(eeRam, 1);
	if(record == nullptr)
	{
		return;
	}
	CPadDataHandler<RecordType> padData(record);
	padData.SetByteB(0);
	// The index isn't checked here; SetAxisState lets only axes through. Axis 2, right x, goes to
	// data byte 4.
	padData.SetData(AXIS_DATA_INDEX[axis], value);
	padData.SetData(0, 0);
	padData.SetData(1, DATA_MODE);
}

void CPadMan::SetButtonState(unsigned int, PS2::CControllerInfo::BUTTON button, bool pressed, uint8_t* ram)
{
	// Every pad's changes go to the one live record.
	uint16_t bit = PadButtonBits::GetBit(button);
	// An axis or a number outside the enum has no bit, and the record stays untouched.
	if(bit == 0)
	{
		return;
	}
	switch(m_padDataType)
	{
	case PAD_DATA_STD:
		ChangeButton<PADDATA>(bit, pressed, ram);
		break;
	case PAD_DATA_EXEX:
		ChangeButton<PADDATAEXEX>(bit, pressed, ram);
		break;
	default:
		break;
	}
}

void CPadMan::SetAxisState(unsigned int, PS2::CControllerInfo::BUTTON button, uint8_t value, uint8_t* ram)
{
	if(!PS2::CControllerInfo::IsAxis(button))
	{
		return;
	}
	switch(m_padDataType)
	{
	case PAD_DATA_STD:
		// The enum value itself is the index into AXIS_DATA_INDEX, which needs the four axes to
		// stay first in BUTTON, in the order left x, left y, right x, right y.
		ChangeAxis<PADDATA>(button, value, ram);
		break;
	case PAD_DATA_EXEX:
		ChangeAxis<PADDATAEXEX>(button, value, ram);
		break;
	default:
		break;
	}
}

uint32_t CPadMan::GetPadDataAddress() const
{
	return m_padDataAddress;
}

uint32_t CPadMan::GetPadDataType() const
{
	return m_padDataType;
}

void CPadMan::Reset()
{
	// The records in EE RAM are not cleared; they just stop being updated until the next open of
	// port 0.
	m_padDataAddress = 0;
	m_padDataType = PAD_DATA_STD;
}

void CPadMan::SaveState(Framework::CZipArchiveWriter& archive) const
{
	auto registerFile = new CRegisterStateFile(STATE_PADDATA);
	// The archive gets the pointer before the registers are set, and nothing here deletes the
	// file.
	archive.AddFile(registerFile);
	registerFile->SetRegister32(STATE_PADDATA_ADDRESS, m_padDataAddress);
	registerFile->SetRegister32(STATE_PADDATA_TYPE, m_padDataType);
}

void CPadMan::LoadState(Framework::CZipArchiveReader& archive)
{
	auto stream = archive.OpenMember(STATE_PADDATA);
	CRegisterStateFile registerFile(*stream);
	// The records' contents are part of EE RAM and not of this member, so address and type must be
	// restored together with the RAM they describe.
	m_padDataAddress = registerFile.GetRegister32(STATE_PADDATA_ADDRESS);
	m_padDataType = registerFile.GetRegister32(STATE_PADDATA_TYPE);
}

std::vector<std::string> CPadMan::GetStateMemberNames()
{
	return {STATE_PADDATA};
}
