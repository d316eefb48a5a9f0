#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <boost/signals2.hpp>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "gs/GsPixelFormats.h"
#include "framework/MailBox.h"

// The Graphics Synthesizer: register file, 4 MiB local memory, privileged
// registers and CRT mode, host-to-local transfers, and a thread of its own
// on which every register write, image transfer and all drawing happen.
// A renderer derives from it.
//
// Threads: the privileged-register, vertical-blank, CRT-mode, flip and
// posting calls come from the emulation thread; Reset, SaveState and
// LoadState from the machine's side while it is paused; everything posted
// runs on the GS thread.
class CGSHandler
{
public:
	typedef std::pair<uint8_t, uint64_t> RegisterWrite;
	// Builds a new handler; the machine runs it on the emulation thread.
	typedef std::function<CGSHandler*()> FactoryFunction;
	typedef boost::signals2::signal<void()> NewFrameSignal;

	enum
	{
		RAMSIZE = CGsPixelFormats::RAMSIZE,
		REGISTER_COUNT = 0x80,
	};

	enum REGISTER
	{
		GS_REG_PRIM = 0x00,
		GS_REG_RGBAQ = 0x01,
		GS_REG_ST = 0x02,
		GS_REG_UV = 0x03,
		GS_REG_XYZF2 = 0x04,
		GS_REG_XYZ2 = 0x05,
		GS_REG_TEX0_1 = 0x06,
		GS_REG_TEX0_2 = 0x07,
		GS_REG_CLAMP_1 = 0x08,
		GS_REG_CLAMP_2 = 0x09,
		GS_REG_FOG = 0x0A,
		GS_REG_XYZF3 = 0x0C,
		GS_REG_XYZ3 = 0x0D,
		GS_REG_TEX1_1 = 0x14,
		GS_REG_TEX1_2 = 0x15,
		GS_REG_TEX2_1 = 0x16,
		GS_REG_TEX2_2 = 0x17,
		GS_REG_XYOFFSET_1 = 0x18,
		GS_REG_XYOFFSET_2 = 0x19,
		GS_REG_PRMODECONT = 0x1A,
		GS_REG_PRMODE = 0x1B,
		GS_REG_TEXCLUT = 0x1C,
		GS_REG_TEXA = 0x3B,
		GS_REG_FOGCOL = 0x3D,
		GS_REG_ALPHA_1 = 0x42,
		GS_REG_ALPHA_2 = 0x43,
		GS_REG_TEST_1 = 0x47,
		GS_REG_TEST_2 = 0x48,
		GS_REG_FRAME_1 = 0x4C,
		GS_REG_FRAME_2 = 0x4D,
		GS_REG_ZBUF_1 = 0x4E,
		GS_REG_ZBUF_2 = 0x4F,
		GS_REG_BITBLTBUF = 0x50,
		GS_REG_TRXPOS = 0x51,
		GS_REG_TRXREG = 0x52,
		GS_REG_TRXDIR = 0x53,
	};

	// EE addresses of the privileged registers; each takes 16 bytes and
	// address bit 2 selects its upper word.
	enum PRIVILEGED_ADDRESS : uint32_t
	{
		GS_PMODE = 0x12000000,
		GS_DISPFB1 = 0x12000070,
		GS_DISPLAY1 = 0x12000080,
		GS_DISPFB2 = 0x12000090,
		GS_DISPLAY2 = 0x120000A0,
		GS_CSR = 0x12001000,
		GS_IMR = 0x12001010,
	};

	enum CSR_BITS : uint32_t
	{
		CSR_SIGNAL_READ = 0x0004,
		CSR_VSYNC = 0x0008,
		CSR_FIELD = 0x2000,
	};

	// Written on the emulation thread, read by the renderer on the GS thread.
	struct PrivilegedRegisters
	{
		std::atomic<uint64_t> pmode{0};
		std::atomic<uint64_t> dispfb1{0};
		std::atomic<uint64_t> display1{0};
		std::atomic<uint64_t> dispfb2{0};
		std::atomic<uint64_t> display2{0};
		std::atomic<uint64_t> csr{0};
		std::atomic<uint64_t> imr{0};
	};

	// The current host-to-local transfer; stored byte for byte in save states.
	struct TransferContext
	{
		uint32_t size;   // bytes still expected
		uint32_t column; // x within the rectangle
		uint32_t row;    // y within the rectangle
		uint32_t unused; // kept as loaded
		uint8_t dirty;   // some pixel altered local memory
		uint8_t padding[3];
	};

	virtual ~CGSHandler();

	CGSHandler(const CGSHandler&) = delete;
	CGSHandler& operator=(const CGSHandler&) = delete;

	// --- For the machine --------------------------------------------------

	// Save states: "gs/ram", "gs/regs", "gs/trxcontext", "gs/privregs.xml".
	// Both wait for the GS thread first. A bad member throws.
	// The members SaveState writes, in order.
	static std::vector<std::string> GetStateMemberNames();
	virtual void SaveState(Framework::CZipArchiveWriter& archive);
	virtual void LoadState(Framework::CZipArchiveReader& archive);

	// The 0x12000000 range: a 32-bit half of a privileged register. Other
	// addresses ignore writes and read 0xCCCCCCCC.
	virtual void WritePrivilegedRegister(uint32_t address, uint32_t value);
	virtual uint32_t ReadPrivilegedRegister(uint32_t address);

	// Start of vertical blank: the machine calls OnVBlankStart, then
	// SignalVBlank. End of vertical blank: EndVBlank.
	virtual void SignalVBlank();
	void EndVBlank();

	virtual void SetCrtMode(bool interlaced, uint32_t mode, bool frameMode);

protected:
	// Called once per completed transfer that changed memory, with the byte
	// range of the pages its rectangle covers. A range that would run past
	// the end of local memory comes as two calls.
	virtual void OnImageTransfer(uint32_t address, uint32_t size) = 0;

public:
	virtual void OnVBlankStart();

protected:
	virtual void OnInitialize() = 0;
	virtual void OnRelease() = 0;
	virtual void OnFlip() = 0;
	virtual void OnUpdateViewport() = 0;

	virtual void ApplyRegisterWrite(uint8_t registerId, uint64_t value);
	virtual void ApplyImageData(const uint8_t* data, uint32_t size);
	virtual void ApplyRegisterWrites(const RegisterWrite* writes, uint32_t count);

public:
	// Registers, local memory, privileged registers, CRT mode and the
	// drawing flag back to their power-on values; waits for the GS thread
	// to finish what was posted first.
	void Reset();
	// Brings the renderer up on the GS thread (not awaited).
	void Initialize();
	// Takes the renderer down on the GS thread and waits; call before delete.
	void Release();

	// Raises OnNewFrame and, when this frame is drawn, waits for the GS
	// thread to catch up and presents it.
	void Flip();

	// Frame skip: the machine's new-frame slot sets it for the next frame.
	void SetDrawingEnabled(bool enabled);
	bool IsDrawingEnabled() const;

	// --- For the GIF (emulation thread, never waits) -----------------------

	// Takes a new[] array of count writes and frees it once applied.
	void WriteRegisters(RegisterWrite* writes, uint32_t count);
	// Copies the bytes.
	void SendImageData(const void* data, uint32_t size);

	void UpdateViewport();

	// Raised at every flip, on the flipping thread.
	NewFrameSignal OnNewFrame;

	// --- For the renderer (GS thread) ---------------------------------------

	// Bits a pixel of the format takes in local memory; 0 for formats
	// without a size.
	static uint32_t GetPsmBitsPerPixel(uint32_t psm);

	// width × height pixels from the top-left corner of a buffer at
	// baseAddress (bytes), bufferWidth in units of 64 pixels, into a tightly
	// packed array.
	void ReadRectPSMCT32(uint32_t* out, uint32_t baseAddress, uint32_t bufferWidth, uint32_t width,
	                     uint32_t height) const;
	void ReadRectPSMCT16(uint16_t* out, uint32_t baseAddress, uint32_t bufferWidth, uint32_t width,
	                     uint32_t height) const;
	void ReadRectPSMCT16S(uint16_t* out, uint32_t baseAddress, uint32_t bufferWidth, uint32_t width,
	                      uint32_t height) const;

protected:
	CGSHandler();

	// A renderer's destructor calls it first, so that no posted call runs on
	// a half-destroyed object; the base destructor calls it again.
	void StopThread();
	// Posts a call to the GS thread.
	void SendGSCall(const CMailBox::FunctionType& call, bool wait = false);

	uint64_t GetRegister(uint32_t registerId) const
	{
		return m_registers[registerId];
	}
	uint8_t* GetRam() const
	{
		return m_ram.get();
	}

	uint64_t m_registers[REGISTER_COUNT];
	std::unique_ptr<uint8_t[]> m_ram;
	PrivilegedRegisters m_privRegs;
	TransferContext m_trxCtx;
	std::atomic<uint32_t> m_crtMode{0};
	std::atomic<bool> m_crtIsInterlaced{false};
	std::atomic<bool> m_crtIsFrameMode{false};

private:
	typedef bool (CGSHandler::*TransferHandler)(const uint8_t*, uint32_t);
	enum
	{
		TRANSFER_HANDLER_COUNT = 59,
	};

	void ResetState();
	void RunThread();
	void WaitForGSThread();
	void BeginTransfer();
	void ReportTransfer();
	// Hands each pixel's index in the data and its address to writePixel
	// and moves the transfer on; true when a call said it changed memory.
	template <typename Storage, typename PixelFunction>
	bool WalkTransfer(uint32_t pixelCount, PixelFunction&& writePixel);

	bool HostToLocalPSMCT32(const uint8_t*, uint32_t);
	bool HostToLocalPSMCT24(const uint8_t*, uint32_t);
	bool HostToLocalPSMCT16(const uint8_t*, uint32_t);
	bool HostToLocalPSMCT16S(const uint8_t*, uint32_t);
	bool HostToLocalPSMT8(const uint8_t*, uint32_t);
	bool HostToLocalPSMT4(const uint8_t*, uint32_t);
	bool HostToLocalPSMT8H(const uint8_t*, uint32_t);
	bool HostToLocalPSMT4HL(const uint8_t*, uint32_t);
	bool HostToLocalPSMT4HH(const uint8_t*, uint32_t);
	bool HostToLocalUnsupported(const uint8_t*, uint32_t);

	template <typename Storage> bool HostToLocal16(const uint8_t*, uint32_t);
	bool HostToLocal4High(const uint8_t*, uint32_t, uint32_t shift);

	TransferHandler m_transferHandlers[TRANSFER_HANDLER_COUNT];
	// Bytes of a 24-bit pixel split across two IMAGE blocks.
	uint8_t m_pendingPixel[3] = {};
	uint32_t m_pendingPixelSize = 0;
	std::atomic<bool> m_drawingEnabled{true};

	CMailBox m_mailBox;
	std::atomic<bool> m_threadDone{false};
	std::thread m_thread;
};
