/*
 * Keeps the Graphics Synthesizer's registers and local memory and does the work on them on one
 * thread. Callers post closures through SendGSCall; RunThread takes them from the mailbox and runs
 * them one after another, so m_registers, m_ram and m_trxCtx need no lock. The privileged
 * registers and CRT mode are atomics instead, changed directly by the calling thread. A write to
 * TRXDIR arms a transfer, the image data that follow go through a handler chosen by pixel format
 * and on to WalkTransfer, and the last byte leads to ReportTransfer. Code that touches the shared
 * memory from another thread has to drain the mailbox first.
 */
#include "gs/GSHandler.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include "framework/state/MemoryStateFile.h"
#include "framework/state/RegisterStateFile.h"

// Save states carry these byte for byte.
static_assert(sizeof(CGSHandler::TransferContext) == 20, "TransferContext is a stored layout");
// The size check alone would still pass if two fields of equal width changed places, and stored
// states would then load into the wrong fields.
static_assert(offsetof(CGSHandler::TransferContext, size) == 0, "TransferContext is a stored layout");
static_assert(offsetof(CGSHandler::TransferContext, column) == 4, "TransferContext is a stored layout");
static_assert(offsetof(CGSHandler::TransferContext, row) == 8, "TransferContext is a stored layout");
static_assert(offsetof(CGSHandler::TransferContext, unused) == 12, "TransferContext is a stored layout");
static_assert(offsetof(CGSHandler::TransferContext, dirty) == 16, "TransferContext is a stored layout");

// SaveState, LoadState and GetStateMemberNames share these names. Changing one makes states
// already stored unreadable.
#define STATE_RAM "gs/ram"
#define STATE_REGS "gs/regs"
#define STATE_TRXCTX "gs/trxcontext"
#define STATE_PRIVREGS "gs/privregs.xml"

// Keys inside the privileged register member. They are part of the stored format, so their
// spelling has to stay as it is.
#define STATE_PRIVREGS_PMODE "PMODE"
#define STATE_PRIVREGS_DISPFB1 "DISPFB1"
#define STATE_PRIVREGS_DISPLAY1 "DISPLAY1"
#define STATE_PRIVREGS_DISPFB2 "DISPFB2"
#define STATE_PRIVREGS_DISPLAY2 "DISPLAY2"
#define STATE_PRIVREGS_CSR "CSR"
#define STATE_PRIVREGS_IMR "IMR"
#define STATE_PRIVREGS_CRTINTERLACED "CrtInterlated"
#define STATE_PRIVREGS_CRTMODE "CrtMode"
#define STATE_PRIVREGS_CRTFRAMEMODE "CrtFrameMode"

namespace
{
	// Takes a bit field out of a 64-bit register; bits must be below 32, or the shift is
	// undefined. With 0x000000E000000280 in TRXREG, shift 0 and 12 bits give a width of 640, and
	// shift 32 gives a height of 224.
	uint32_t Field(uint64_t value, uint32_t shift, uint32_t bits)
	{
		return static_cast<uint32_t>(value >> shift) & ((1U << bits) - 1);
	}

	// The load and the store are separate steps, so this relies on one thread doing the writing.
	// The atomic only keeps a reader on the GS thread from seeing a half-stored value.
	void WriteHalf(std::atomic<uint64_t>& target, bool upper, uint32_t value)
	{
		uint64_t current = target.load();
		if(upper)
		{
			current = (current & 0xFFFFFFFFULL) | (static_cast<uint64_t>(value) << 32);
		}
		else
		{
			current = (current & 0xFFFFFFFF00000000ULL) | value;
		}
		target.store(current);
	}

	// Bits per pixel of the data a host-to-local transfer carries.
	uint32_t GetTransferBitsPerPixel(uint32_t psm)
	{
		switch(psm)
		{
		case CGsPixelFormats::PSMCT32:
		case CGsPixelFormats::PSMZ32:
			return 32;
		case CGsPixelFormats::PSMCT24:
		case CGsPixelFormats::PSMZ24:
			return 24;
		case CGsPixelFormats::PSMCT16:
		case CGsPixelFormats::PSMCT16S:
		case CGsPixelFormats::PSMZ16:
		case CGsPixelFormats::PSMZ16S:
			return 16;
		case CGsPixelFormats::PSMT8:
		case CGsPixelFormats::PSMT8H:
			return 8;
		case CGsPixelFormats::PSMT4:
		case CGsPixelFormats::PSMT4HL:
		case CGsPixelFormats::PSMT4HH:
			return 4;
		default:
			// An unknown format makes the transfer's size 0, and ApplyImageData then ignores the
			// data sent for it.
			return 0;
		}
	}

	// Only the destination fields are unpacked, since transfers only go from host to local. dbp
	// counts units of 256 bytes: 0xA00 means byte address 0xA0000.
	struct BITBLTBUF
	{
		explicit BITBLTBUF(uint64_t value)
		    : dbp(Field(value, 32, 14))
		    , dbw(Field(value, 48, 6))
		    , dpsm(Field(value, 56, 6))
		{
		}
		uint32_t dbp;
		uint32_t dbw;
		uint32_t dpsm;
	};
}

// The thread is started last, because it may use the members as soon as it runs. It starts before
// the derived renderer is constructed, so nothing here may post a call that reaches a virtual
// method.
CGSHandler::CGSHandler()
    : m_ram(new uint8_t[RAMSIZE])
{
	static_assert(sizeof(m_registers) == 1024, "the register file is stored byte for byte");
	// Clears the padding and the unused field too, as SaveState writes the whole structure out.
	memset(&m_trxCtx, 0, sizeof(m_trxCtx));
	// Every slot gets a handler before the supported formats replace theirs, so ApplyImageData can
	// call through the table without a null check.
	for(auto& handler : m_transferHandlers)
	{
		handler = &CGSHandler::HostToLocalUnsupported;
	}
	m_transferHandlers[CGsPixelFormats::PSMCT32] = &CGSHandler::HostToLocalPSMCT32;
	m_transferHandlers[CGsPixelFormats::PSMCT24] = &CGSHandler::HostToLocalPSMCT24;
	m_transferHandlers[CGsPixelFormats::PSMCT16] = &CGSHandler::HostToLocalPSMCT16;
	m_transferHandlers[CGsPixelFormats::PSMCT16S] = &CGSHandler::HostToLocalPSMCT16S;
	m_transferHandlers[CGsPixelFormats::PSMT8] = &CGSHandler::HostToLocalPSMT8;
	m_transferHandlers[CGsPixelFormats::PSMT4] = &CGSHandler::HostToLocalPSMT4;
	m_transferHandlers[CGsPixelFormats::PSMT8H] = &CGSHandler::HostToLocalPSMT8H;
	m_transferHandlers[CGsPixelFormats::PSMT4HL] = &CGSHandler::HostToLocalPSMT4HL;
	m_transferHandlers[CGsPixelFormats::PSMT4HH] = &CGSHandler::HostToLocalPSMT4HH;
	// The thread doesn't exist yet: nothing to wait for.
	ResetState();
	m_thread = std::thread([this]() { RunThread(); });
}

CGSHandler::~CGSHandler()
{
	StopThread();
}

void CGSHandler::StopThread()
{
	// Once joined, the thread is no longer joinable, which turns a second call into a no-op.
	if(!m_thread.joinable())
	{
		return;
	}
	// Has to be set before the wake-up call is posted: otherwise the thread could wake, find the
	// flag still false and go back to waiting.
	m_threadDone = true;
	// Wakes the thread at once instead of at its next 100 ms timeout.
	m_mailBox.SendCall([]() {});
	m_thread.join();
}

// The flag is looked at only between rounds of draining the mailbox. Calls still pending when it
// is seen set are not run, so work that must finish has to be waited for before StopThread.
void CGSHandler::RunThread()
{
	while(!m_threadDone)
	{
		m_mailBox.WaitForCallTimed();
		while(m_mailBox.IsPending())
		{
			// Only exceptions derived from std::exception are stopped here. A posted call that
			// throws anything else would leave the thread function and end the process.
			try
			{
				m_mailBox.ReceiveCall();
			}
			catch(const std::exception& exception)
			{
				// A failed call must not take the thread, and the process, down.
				printf("GS: %s\r\n", exception.what());
			}
		}
	}
}

void CGSHandler::SendGSCall(const CMailBox::FunctionType& call, bool wait)
{
	m_mailBox.SendCall(call, wait);
}

void CGSHandler::WaitForGSThread()
{
	// With the thread gone or leaving, nobody would run the empty call and the wait below might
	// not end.
	if(!m_thread.joinable() || m_threadDone)
	{
		return;
	}
	// An empty mailbox isn't enough: its last call may still be running.
	m_mailBox.SendCall([]() {}, true);
}

void CGSHandler::Reset()
{
	WaitForGSThread();
	ResetState();
}

// Writes registers and memory directly, so the GS thread must be idle or not yet started. The
// constructor and Reset each see to that in their own way.
void CGSHandler::ResetState()
{
	memset(m_registers, 0, sizeof(m_registers));
	// The one general register that isn't zero after a reset: with this bit set, primitive
	// attributes come from PRIM instead of PRMODE.
	m_registers[GS_REG_PRMODECONT] = 1;
	memset(m_ram.get(), 0, RAMSIZE);
	m_privRegs.pmode = 0;
	m_privRegs.dispfb1 = 0;
	m_privRegs.display1 = 0;
	m_privRegs.dispfb2 = 0;
	m_privRegs.display2 = 0;
	m_privRegs.csr = 0;
	m_privRegs.imr = 0;
	m_crtMode = 0;
	m_crtIsInterlaced = false;
	m_crtIsFrameMode = false;
	m_drawingEnabled = true;
}

void CGSHandler::Initialize()
{
	SendGSCall([this]() { OnInitialize(); });
}

void CGSHandler::Release()
{
	// Waits because OnRelease is virtual and has to finish while the derived renderer is still
	// whole; the caller may delete the handler right after this.
	SendGSCall([this]() { OnRelease(); }, true);
}

void CGSHandler::WritePrivilegedRegister(uint32_t address, uint32_t value)
{
	// Bit 2 picks the half and the low four bits are masked off to find the register. Address
	// 0x12000094 is thus the upper half of DISPFB2, and writing it flips.
	bool upper = (address & 0x4) != 0;
	switch(address & ~0xFU)
	{
	case GS_PMODE:
		WriteHalf(m_privRegs.pmode, upper, value);
		// Both bits lie in the low half, so an upper write needs no check. A low write ending in
		// binary 11 is kept ending in 01.
		if(!upper && (m_privRegs.pmode & 0x3) == 0x3)
		{
			// Only one display circuit is shown.
			m_privRegs.pmode &= ~0x2ULL;
		}
		break;
	case GS_DISPFB1:
		WriteHalf(m_privRegs.dispfb1, upper, value);
		break;
	case GS_DISPLAY1:
		WriteHalf(m_privRegs.display1, upper, value);
		// Acting on the upper half alone gives one update for each pair of writes. It expects the
		// low half to have been written first, so that the renderer finds the complete value.
		if(upper)
		{
			UpdateViewport();
		}
		break;
	case GS_DISPFB2:
		WriteHalf(m_privRegs.dispfb2, upper, value);
		// The upper half of this register is what ends a frame. The value is stored before the
		// flip, so the posted OnFlip can read the new buffer address.
		if(upper)
		{
			Flip();
		}
		break;
	case GS_DISPLAY2:
		WriteHalf(m_privRegs.display2, upper, value);
		if(upper)
		{
			UpdateViewport();
		}
		break;
	case GS_CSR:
		WriteHalf(m_privRegs.csr, upper, value);
		if(!upper)
		{
			// A low write raises the vertical-blank bit, and a value that has this bit also goes
			// through EndVBlank. With the base SignalVBlank, writing 0x0008 leaves 0x2000: the
			// blank bit is cleared and the field bit toggled.
			SignalVBlank();
			if(value & CSR_VSYNC)
			{
				EndVBlank();
			}
		}
		break;
	case GS_IMR:
		WriteHalf(m_privRegs.imr, upper, value);
		break;
	default:
		break;
	}
}

uint32_t CGSHandler::ReadPrivilegedRegister(uint32_t address)
{
	if((address & ~0xFU) != GS_CSR)
	{
		return 0xCCCCCCCC;
	}
	// fetch_or returns the value from before the change, so the bit is added again to give the
	// caller the new one. Reading either half sets it.
	uint64_t csr = m_privRegs.csr.fetch_or(CSR_SIGNAL_READ) | CSR_SIGNAL_READ;
	return (address & 0x4) ? static_cast<uint32_t>(csr >> 32) : static_cast<uint32_t>(csr);
}

void CGSHandler::SignalVBlank()
{
	m_privRegs.csr.fetch_or(CSR_VSYNC);
}

void CGSHandler::EndVBlank()
{
	// Clears the blank bit and switches to the other field in a single store, so no reader sees
	// one change without the other: 0x2008 becomes 0, and 0x0008 becomes 0x2000.
	uint64_t csr = m_privRegs.csr.load();
	m_privRegs.csr.store((csr & ~static_cast<uint64_t>(CSR_VSYNC)) ^ CSR_FIELD);
}

void CGSHandler::OnVBlankStart() {}

void CGSHandler::SetCrtMode(bool interlaced, uint32_t mode, bool frameMode)
{
	m_crtIsInterlaced = interlaced;
	m_crtMode = mode;
	m_crtIsFrameMode = frameMode;
	// Comes after the three stores, because the posted update may run at once and has to find the
	// new mode.
	UpdateViewport();
}

void CGSHandler::Flip()
{
	// Raised before the flag is tested, so a slot can still decide whether this very frame is
	// drawn.
	OnNewFrame();
	if(!m_drawingEnabled)
	{
		return;
	}
	// Emulation never runs more than a frame ahead of the renderer.
	while(m_mailBox.IsPending() && !m_threadDone)
	{
		// Testing m_threadDone as well ends the loop when the GS thread stops with calls left
		// unread.
		std::this_thread::yield();
	}
	// The mailbox being empty doesn't mean the last call has returned; the flip is simply run
	// after it.
	SendGSCall([this]() { OnFlip(); });
}

void CGSHandler::SetDrawingEnabled(bool enabled)
{
	m_drawingEnabled = enabled;
}

bool CGSHandler::IsDrawingEnabled() const
{
	return m_drawingEnabled;
}

void CGSHandler::WriteRegisters(RegisterWrite* writes, uint32_t count)
{
	// Held by the posted call: freed once applied, or with the mailbox if
	// the call never runs.
	std::shared_ptr<RegisterWrite> array(writes, std::default_delete<RegisterWrite[]>());
	// The closure holds the shared pointer by value, so each copy of the closure keeps the array
	// alive and the last one frees it with delete[].
	SendGSCall([this, array, count]() { ApplyRegisterWrites(array.get(), count); });
}

void CGSHandler::SendImageData(const void* data, uint32_t size)
{
	// The GS thread reads the data later, when the caller may already have reused its buffer.
	std::shared_ptr<uint8_t> copy(new uint8_t[size], std::default_delete<uint8_t[]>());
	// An empty block may come with no buffer at all.
	if(size != 0)
	{
		memcpy(copy.get(), data, size);
	}
	SendGSCall([this, copy, size]() { ApplyImageData(copy.get(), size); });
}

void CGSHandler::UpdateViewport()
{
	SendGSCall([this]() { OnUpdateViewport(); });
}

void CGSHandler::ApplyRegisterWrites(const RegisterWrite* writes, uint32_t count)
{
	for(uint32_t i = 0; i < count; i++)
	{
		// Each write goes through the virtual method in array order, so a renderer that overrides
		// it sees them one by one.
		ApplyRegisterWrite(writes[i].first, writes[i].second);
	}
}

void CGSHandler::ApplyRegisterWrite(uint8_t registerId, uint64_t value)
{
	// A+D data name any of 256 registers; only 128 exist.
	if(registerId >= REGISTER_COUNT)
	{
		return;
	}
	m_registers[registerId] = value;
	// BITBLTBUF, TRXPOS and TRXREG only fill the register file. TRXDIR starts the transfer from
	// what they hold at that moment, so it has to be written after them.
	if(registerId == GS_REG_TRXDIR)
	{
		// The direction isn't looked at: every transfer is host to local.
		BeginTransfer();
	}
}

void CGSHandler::BeginTransfer()
{
	BITBLTBUF bltBuf(m_registers[GS_REG_BITBLTBUF]);
	uint64_t trxReg = m_registers[GS_REG_TRXREG];
	uint32_t width = Field(trxReg, 0, 12);
	uint32_t height = Field(trxReg, 32, 12);
	// Bytes expected for the whole rectangle: 64 by 32 pixels of PSMCT24 give 64 * 32 * 24 / 8 =
	// 6144. The largest product, 4095 * 4095 * 32, still fits in 32 bits.
	m_trxCtx.size = width * height * GetTransferBitsPerPixel(bltBuf.dpsm) / 8;
	m_trxCtx.column = 0;
	m_trxCtx.row = 0;
	m_trxCtx.dirty = 0;
	// Bytes left from an unfinished 24-bit transfer must not become the start of the new one's
	// first pixel.
	m_pendingPixelSize = 0;
}

void CGSHandler::ApplyImageData(const uint8_t* data, uint32_t size)
{
	// No transfer is under way, or the last one has all its bytes; further data are dropped.
	if(m_trxCtx.size == 0)
	{
		return;
	}
	// A block may be longer than what the rectangle still needs: with 6 bytes expected and 16
	// delivered, the last 10 are ignored.
	uint32_t count = std::min(size, m_trxCtx.size);
	uint32_t psm = BITBLTBUF(m_registers[GS_REG_BITBLTBUF]).dpsm;
	// The format field has six bits and can reach 63, past the table's 59 entries.
	TransferHandler handler =
	    (psm < TRANSFER_HANDLER_COUNT) ? m_transferHandlers[psm] : &CGSHandler::HostToLocalUnsupported;
	// The flag gathers over all blocks of the transfer, since each handler answers only for its
	// own block. A transfer that rewrites what memory already holds leaves it 0, and the renderer
	// isn't told.
	if((this->*handler)(data, count))
	{
		m_trxCtx.dirty = 1;
	}
	m_trxCtx.size -= count;
	if(m_trxCtx.size == 0 && m_trxCtx.dirty)
	{
		ReportTransfer();
	}
}

void CGSHandler::ReportTransfer()
{
	BITBLTBUF bltBuf(m_registers[GS_REG_BITBLTBUF]);
	uint64_t trxPos = m_registers[GS_REG_TRXPOS];
	uint64_t trxReg = m_registers[GS_REG_TRXREG];
	uint32_t width = Field(trxReg, 0, 12);
	uint32_t height = Field(trxReg, 32, 12);
	if(width == 0 || height == 0)
	{
		return;
	}
	// The rectangle's corners, with the wrap at 2048 widening a side to the
	// whole range.
	uint32_t left = Field(trxPos, 32, 11);
	uint32_t top = Field(trxPos, 48, 11);
	uint32_t right = left + width - 1;
	uint32_t bottom = top + height - 1;
	// For example, left 2000 with width 100 ends at 2099. Its pixels wrap round to x 0, so the
	// side is taken as 0 to 2047.
	if(right > CGsPixelFormats::COORDMASK)
	{
		left = 0;
		right = CGsPixelFormats::COORDMASK;
	}
	if(bottom > CGsPixelFormats::COORDMASK)
	{
		top = 0;
		bottom = CGsPixelFormats::COORDMASK;
	}
	// Page indices only grow to the right and downwards.
	uint32_t firstPage = CGsPixelFormats::GetPageIndex(bltBuf.dpsm, bltBuf.dbw, left, top);
	uint32_t lastPage = CGsPixelFormats::GetPageIndex(bltBuf.dpsm, bltBuf.dbw, right, bottom);
	uint32_t start = (bltBuf.dbp * 256 + firstPage * CGsPixelFormats::PAGESIZE) & CGsPixelFormats::RAMMASK;
	// Takes in every page between the two corners, including those beside the rectangle. In a
	// buffer ten pages wide, corners on pages 12 and 23 give 12 pages, though the rectangle
	// touches only 12, 13, 22 and 23.
	uint64_t size = static_cast<uint64_t>(lastPage - firstPage + 1) * CGsPixelFormats::PAGESIZE;
	size = std::min<uint64_t>(size, RAMSIZE);
	// With start 0x3FE000 and size 0x4000, the first call covers the last 0x2000 bytes of memory
	// and the second the first 0x2000.
	if(start + size > RAMSIZE)
	{
		uint32_t head = RAMSIZE - start;
		OnImageTransfer(start, head);
		OnImageTransfer(0, static_cast<uint32_t>(size - head));
	}
	else
	{
		OnImageTransfer(start, static_cast<uint32_t>(size));
	}
}

// Carries on at the stored column and row, so a block of data may end in the middle of a row. At
// column 90 of a rectangle 100 wide, 30 pixels become a run of 10, then a run of 20 on the next
// row.
template <typename Storage, typename PixelFunction>
bool CGSHandler::WalkTransfer(uint32_t pixelCount, PixelFunction&& writePixel)
{
	BITBLTBUF bltBuf(m_registers[GS_REG_BITBLTBUF]);
	CGsPixelFormats::CRowIndexor<Storage> indexor(bltBuf.dbp * 256, bltBuf.dbw);
	uint64_t trxPos = m_registers[GS_REG_TRXPOS];
	uint32_t width = Field(m_registers[GS_REG_TRXREG], 0, 12);
	uint32_t left = Field(trxPos, 32, 11);
	uint32_t top = Field(trxPos, 48, 11);
	uint32_t column = m_trxCtx.column;
	uint32_t row = m_trxCtx.row;
	bool changed = false;
	uint32_t i = 0;
	while(i < pixelCount)
	{
		indexor.SetRow(top + row);
		// The rest of the row; a single pixel when a loaded state put the
		// column past its end.
		uint32_t run = (column < width) ? std::min(pixelCount - i, width - column) : 1;
		uint32_t x = left + column;
		for(uint32_t k = 0; k < run; k++)
		{
			// Must not become a short-circuiting "or": writePixel does the storing and has to run
			// for each pixel, even after one has reported a change.
			changed |= writePixel(i + k, indexor.GetAddress(x + k));
		}
		i += run;
		column += run;
		if(column >= width)
		{
			column = 0;
			row++;
		}
	}
	m_trxCtx.column = column;
	m_trxCtx.row = row;
	return changed;
}

namespace
{
	// The result is what ends up in the transfer's dirty flag. memcpy is used because the address
	// is a plain byte pointer and promises no alignment for Type.
	template <typename Type> bool StoreIfChanged(uint8_t* address, Type value)
	{
		Type current;
		memcpy(&current, address, sizeof(Type));
		if(current == value)
		{
			return false;
		}
		memcpy(address, &value, sizeof(Type));
		return true;
	}
}

bool CGSHandler::HostToLocalPSMCT32(const uint8_t* data, uint32_t size)
{
	uint8_t* ram = m_ram.get();
	return WalkTransfer<CGsPixelFormats::STORAGEPSMCT32>(size / 4,
	                                                     [&](uint32_t i, uint32_t address)
	                                                     {
		                                                     uint32_t pixel;
		                                                     memcpy(&pixel, data + i * 4, 4);
		                                                     return StoreIfChanged(ram + address, pixel);
	                                                     });
}

bool CGSHandler::HostToLocalPSMCT24(const uint8_t* data, uint32_t size)
{
	// Three bytes a pixel into the low 24 bits of a PSMCT32 word; a pixel
	// may be split between two blocks of data.
	uint8_t* ram = m_ram.get();
	auto storePixel = [ram](const uint8_t* bytes, uint32_t address)
	{
		uint32_t word;
		memcpy(&word, ram + address, 4);
		// The top byte is kept because the PSMT8H, PSMT4HL and PSMT4HH handlers store their pixels
		// there.
		uint32_t pixel = (word & 0xFF000000) | bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
		return StoreIfChanged(ram + address, pixel);
	};
	bool changed = false;
	uint32_t position = 0;
	// Finishes the pixel the last block left open. With blocks of 16 bytes, the first gives 5
	// pixels and leaves 1 byte; the second completes that pixel, gives 4 more and leaves 2; the
	// third completes one, gives 5 and leaves none.
	if(m_pendingPixelSize != 0)
	{
		while(m_pendingPixelSize < 3 && position < size)
		{
			m_pendingPixel[m_pendingPixelSize++] = data[position++];
		}
		// The block was too short to complete the pixel. Nothing was stored and the position in
		// the rectangle stays put.
		if(m_pendingPixelSize < 3)
		{
			return false;
		}
		m_pendingPixelSize = 0;
		// A walk of one pixel also moves the transfer on, so the walk below starts at the pixel
		// after it.
		changed |= WalkTransfer<CGsPixelFormats::STORAGEPSMCT32>(1, [&](uint32_t, uint32_t address)
		                                                         { return storePixel(m_pendingPixel, address); });
	}
	const uint8_t* pixels = data + position;
	uint32_t count = (size - position) / 3;
	changed |= WalkTransfer<CGsPixelFormats::STORAGEPSMCT32>(count, [&](uint32_t i, uint32_t address)
	                                                         { return storePixel(pixels + i * 3, address); });
	position += count * 3;
	// At most two bytes are left here, so m_pendingPixel can't overflow.
	while(position < size)
	{
		m_pendingPixel[m_pendingPixelSize++] = data[position++];
	}
	return changed;
}

template <typename Storage> bool CGSHandler::HostToLocal16(const uint8_t* data, uint32_t size)
{
	uint8_t* ram = m_ram.get();
	return WalkTransfer<Storage>(size / 2,
	                             [&](uint32_t i, uint32_t address)
	                             {
		                             uint16_t pixel;
		                             memcpy(&pixel, data + i * 2, 2);
		                             return StoreIfChanged(ram + address, pixel);
	                             });
}

bool CGSHandler::HostToLocalPSMCT16(const uint8_t* data, uint32_t size)
{
	return HostToLocal16<CGsPixelFormats::STORAGEPSMCT16>(data, size);
}

bool CGSHandler::HostToLocalPSMCT16S(const uint8_t* data, uint32_t size)
{
	return HostToLocal16<CGsPixelFormats::STORAGEPSMCT16S>(data, size);
}

bool CGSHandler::HostToLocalPSMT8(const uint8_t* data, uint32_t size)
{
	uint8_t* ram = m_ram.get();
	return WalkTransfer<CGsPixelFormats::STORAGEPSMT8>(size, [&](uint32_t i, uint32_t address)
	                                                   { return StoreIfChanged(ram + address, data[i]); });
}

bool CGSHandler::HostToLocalPSMT4(const uint8_t* data, uint32_t size)
{
	uint8_t* ram = m_ram.get();
	return WalkTransfer<CGsPixelFormats::STORAGEPSMT4>(size * 2,
	                                                   [&](uint32_t i, uint32_t nibble)
	                                                   {
		                                                   // The low half of a byte is the first pixel: 0x21
		                                                   // gives 1, then 2. The address from the indexor
		                                                   // counts nibbles, so nibble 7 is the upper half of
		                                                   // byte 3.
		                                                   uint8_t value = (data[i / 2] >> ((i & 1) * 4)) & 0xF;
		                                                   uint32_t shift = (nibble & 1) * 4;
		                                                   uint8_t* address = ram + nibble / 2;
		                                                   uint8_t updated = static_cast<uint8_t>(
		                                                       (*address & ~(0xF << shift)) | (value << shift));
		                                                   return StoreIfChanged(address, updated);
	                                                   });
}

bool CGSHandler::HostToLocalPSMT8H(const uint8_t* data, uint32_t size)
{
	uint8_t* ram = m_ram.get();
	WalkTransfer<CGsPixelFormats::STORAGEPSMCT32>(size,
	                                              [&](uint32_t i, uint32_t address)
	                                              {
		                                              // Offset 3 is the top byte of the little-endian
		                                              // 32-bit word; the 24 colour bits below it stay as
		                                              // they are.
		                                              ram[address + 3] = data[i];
		                                              return true;
	                                              });
	// Nothing is compared with the old contents, so the transfer counts as a change even if it
	// stored the same values.
	return true;
}

bool CGSHandler::HostToLocal4High(const uint8_t* data, uint32_t size, uint32_t shift)
{
	uint8_t* ram = m_ram.get();
	WalkTransfer<CGsPixelFormats::STORAGEPSMCT32>(size * 2,
	                                              [&](uint32_t i, uint32_t address)
	                                              {
		                                              uint32_t value = (data[i / 2] >> ((i & 1) * 4)) & 0xF;
		                                              uint32_t word;
		                                              memcpy(&word, ram + address, 4);
		                                              // Replaces four bits and keeps the other 28. With
		                                              // shift 28 and value 5, 0x12345678 becomes
		                                              // 0x52345678.
		                                              word = (word & ~(0xFU << shift)) | (value << shift);
		                                              memcpy(ram + address, &word, 4);
		                                              return true;
	                                              });
	return true;
}

bool CGSHandler::HostToLocalPSMT4HL(const uint8_t* data, uint32_t size)
{
	return HostToLocal4High(data, size, 24);
}

bool CGSHandler::HostToLocalPSMT4HH(const uint8_t* data, uint32_t size)
{
	return HostToLocal4High(data, size, 28);
}

bool CGSHandler::HostToLocalUnsupported(const uint8_t*, uint32_t)
{
	// The bytes are still counted off by ApplyImageData, but with no change reported the renderer
	// hears nothing of the transfer.
	return false;
}

uint32_t CGSHandler::GetPsmBitsPerPixel(uint32_t psm)
{
	// Not the same as GetTransferBitsPerPixel: formats kept in the top byte of a 32-bit word count
	// as 32 here, but as 8 or 4 in transferred data.
	switch(psm)
	{
	case CGsPixelFormats::PSMCT32:
	case CGsPixelFormats::PSMT8H:
	case CGsPixelFormats::PSMT4HL:
	case CGsPixelFormats::PSMT4HH:
		return 32;
	case CGsPixelFormats::PSMCT24:
		return 24;
	case CGsPixelFormats::PSMCT16:
	case CGsPixelFormats::PSMCT16S:
		return 16;
	case CGsPixelFormats::PSMT8:
		return 8;
	case CGsPixelFormats::PSMT4:
		return 4;
	default:
		return 0;
	}
}

namespace
{
	// Fills out row by row without gaps, so it needs room for width * height pixels.
	template <typename Storage, typename Pixel>
	void ReadRect(const uint8_t* ram, Pixel* out, uint32_t baseAddress, uint32_t bufferWidth, uint32_t width,
	              uint32_t height)
	{
		CGsPixelFormats::CRowIndexor<Storage> indexor(baseAddress, bufferWidth);
		for(uint32_t y = 0; y < height; y++)
		{
			indexor.SetRow(y);
			for(uint32_t x = 0; x < width; x++)
			{
				uint32_t address = indexor.GetAddress(x);
				if(address <= CGSHandler::RAMSIZE - sizeof(Pixel))
				{
					memcpy(out++, ram + address, sizeof(Pixel));
					continue;
				}
				// A base that isn't a multiple of the pixel size can put a
				// pixel across the end of memory: it goes on at 0, as every
				// address does.
				uint8_t bytes[sizeof(Pixel)];
				for(uint32_t i = 0; i < sizeof(Pixel); i++)
				{
					// The mask works because RAMSIZE is a power of two. A 4-byte pixel at 0x3FFFFE
					// takes its last two bytes from addresses 0 and 1.
					bytes[i] = ram[(address + i) & (CGSHandler::RAMSIZE - 1)];
				}
				memcpy(out++, bytes, sizeof(Pixel));
			}
		}
	}
}

void CGSHandler::ReadRectPSMCT32(uint32_t* out, uint32_t baseAddress, uint32_t bufferWidth, uint32_t width,
                                 uint32_t height) const
{
	ReadRect<CGsPixelFormats::STORAGEPSMCT32>(m_ram.get(), out, baseAddress, bufferWidth, width, height);
}

void CGSHandler::ReadRectPSMCT16(uint16_t* out, uint32_t baseAddress, uint32_t bufferWidth, uint32_t width,
                                 uint32_t height) const
{
	ReadRect<CGsPixelFormats::STORAGEPSMCT16>(m_ram.get(), out, baseAddress, bufferWidth, width, height);
}

void CGSHandler::ReadRectPSMCT16S(uint16_t* out, uint32_t baseAddress, uint32_t bufferWidth, uint32_t width,
                                  uint32_t height) const
{
	ReadRect<CGsPixelFormats::STORAGEPSMCT16S>(m_ram.get(), out, baseAddress, bufferWidth, width, height);
}

std::vector<std::string> CGSHandler::GetStateMemberNames()
{
	return {STATE_RAM, STATE_REGS, STATE_TRXCTX, STATE_PRIVREGS};
}

void CGSHandler::SaveState(Framework::CZipArchiveWriter& archive)
{
	WaitForGSThread();
	archive.AddFile(new CMemoryStateFile(STATE_RAM, m_ram.get(), RAMSIZE));
	archive.AddFile(new CMemoryStateFile(STATE_REGS, m_registers, sizeof(m_registers)));
	// Lets a state taken in the middle of a transfer go on from the same pixel after loading.
	archive.AddFile(new CMemoryStateFile(STATE_TRXCTX, &m_trxCtx, sizeof(m_trxCtx)));

	auto registerFile = new CRegisterStateFile(STATE_PRIVREGS);
	registerFile->SetRegister64(STATE_PRIVREGS_PMODE, m_privRegs.pmode);
	registerFile->SetRegister64(STATE_PRIVREGS_DISPFB1, m_privRegs.dispfb1);
	registerFile->SetRegister64(STATE_PRIVREGS_DISPLAY1, m_privRegs.display1);
	registerFile->SetRegister64(STATE_PRIVREGS_DISPFB2, m_privRegs.dispfb2);
	registerFile->SetRegister64(STATE_PRIVREGS_DISPLAY2, m_privRegs.display2);
	registerFile->SetRegister64(STATE_PRIVREGS_CSR, m_privRegs.csr);
	registerFile->SetRegister64(STATE_PRIVREGS_IMR, m_privRegs.imr);
	registerFile->SetRegister32(STATE_PRIVREGS_CRTINTERLACED, m_crtIsInterlaced ? 1 : 0);
	registerFile->SetRegister32(STATE_PRIVREGS_CRTMODE, m_crtMode);
	registerFile->SetRegister32(STATE_PRIVREGS_CRTFRAMEMODE, m_crtIsFrameMode ? 1 : 0);
	archive.AddFile(registerFile);
}

void CGSHandler::LoadState(Framework::CZipArchiveReader& archive)
{
	WaitForGSThread();
	// Members are read straight into the live state, so if a later one throws, those before it
	// have already been replaced.
	archive.OpenMember(STATE_RAM)->Read(m_ram.get(), RAMSIZE);
	archive.OpenMember(STATE_REGS)->Read(m_registers, sizeof(m_registers));
	archive.OpenMember(STATE_TRXCTX)->Read(&m_trxCtx, sizeof(m_trxCtx));
	// The bytes of a split pixel aren't stored in a state, and those held from before the load
	// belong to another transfer.
	m_pendingPixelSize = 0;
	{
		auto stream = archive.OpenMember(STATE_PRIVREGS);
		CRegisterStateFile registerFile(*stream);
		m_privRegs.pmode = registerFile.GetRegister64(STATE_PRIVREGS_PMODE);
		m_privRegs.dispfb1 = registerFile.GetRegister64(STATE_PRIVREGS_DISPFB1);
		m_privRegs.display1 = registerFile.GetRegister64(STATE_PRIVREGS_DISPLAY1);
		m_privRegs.dispfb2 = registerFile.GetRegister64(STATE_PRIVREGS_DISPFB2);
		m_privRegs.display2 = registerFile.GetRegister64(STATE_PRIVREGS_DISPLAY2);
		m_privRegs.csr = registerFile.GetRegister64(STATE_PRIVREGS_CSR);
		m_privRegs.imr = registerFile.GetRegister64(STATE_PRIVREGS_IMR);
		m_crtIsInterlaced = registerFile.GetRegister32(STATE_PRIVREGS_CRTINTERLACED) != 0;
		m_crtMode = registerFile.GetRegister32(STATE_PRIVREGS_CRTMODE);
		m_crtIsFrameMode = registerFile.GetRegister32(STATE_PRIVREGS_CRTFRAMEMODE) != 0;
	}
	// The registers were set directly, without the update that WritePrivilegedRegister and
	// SetCrtMode would have posted.
	UpdateViewport();
}
