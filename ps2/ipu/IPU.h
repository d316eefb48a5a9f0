#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include "framework/BitStream.h"
#include "framework/MailBox.h"

// The image processing unit: the MPEG-2 macroblock decoder behind the EE's
// registers 0x10002000-0x1000203F and the input FIFO at 0x10007010. Commands
// run on a thread of its own, fed by its mailbox; they read the input FIFO
// (channel 4 and direct EE writes), blocking until the emulation thread has
// supplied the bits, and push their output to a sink (channel 3).
//
// IPU.cpp holds the registers, the thread and the commands, IPU_Decoder.cpp
// the block decoding, dequantisation and colour conversion, IPU_Fifos.cpp
// the FIFOs.
class CIPU
{
public:
	// (data, quadword count) to the quadwords taken.
	typedef std::function<uint32_t(const void*, uint32_t)> OutputSink;

	enum : uint32_t
	{
		IPU_CMD = 0x10002000,
		IPU_CMD_HIGH = 0x10002004,
		IPU_CTRL = 0x10002010,
		IPU_BP = 0x10002020,
		IPU_TOP = 0x10002030,
		IPU_TOP_HIGH = 0x10002034,
		IPU_IN_FIFO = 0x10007010,
		IPU_IN_FIFO_END = 0x1000701C,
		REGISTERS_BEGIN = 0x10002000,
		REGISTERS_END = 0x1000203F,
		IN_FIFO_SIZE = 240,
		EE_RAM_SIZE = 0x02000000,
	};

	enum CTRL_BITS : uint32_t
	{
		CTRL_IDP_SHIFT = 16,
		CTRL_IDP_MASK = 3 << 16,
		CTRL_AS = 1 << 20,
		CTRL_IVF = 1 << 21,
		CTRL_QST = 1 << 22,
		CTRL_MP1 = 1 << 23,
		CTRL_PCT_SHIFT = 24,
		CTRL_PCT_MASK = 7 << 24,
		CTRL_WRITABLE = 0x3FFF0000,
		CTRL_RST = 1 << 30,
		CTRL_BUSY = 1U << 31,
	};

	enum COMMAND : uint32_t
	{
		CMD_BCLR = 0,
		CMD_IDEC = 1,
		CMD_BDEC = 2,
		CMD_VDEC = 3,
		CMD_FDEC = 4,
		CMD_SETIQ = 5,
		CMD_SETVQ = 6,
		CMD_CSC = 7,
		CMD_SETTH = 9,
	};

	class COutFifoBase
	{
	public:
		virtual ~COutFifoBase() = default;
		virtual void Write(const void* data, uint32_t size) = 0;
		virtual void Flush() = 0;
	};

	// The output FIFO: bytes waiting for the sink, which takes whole
	// quadwords. Used on the IPU thread only.
	class COUTFIFO : public COutFifoBase
	{
	public:
		explicit COUTFIFO(const std::atomic<bool>& abort);

		void Write(const void* data, uint32_t size) override;
		// Offers the whole quadwords held to the sink; what it leaves stays.
		void Flush() override;
		void Clear();
		void SetSink(const OutputSink& sink);
		uint32_t GetSize() const;

	private:
		std::vector<uint8_t> m_buffer;
		OutputSink m_sink;
		const std::atomic<bool>& m_abort;
	};

	// The 240-byte input FIFO, read bit by bit from a position within its
	// first quadword. Readers wait for data; a reset or the end of the
	// machine wakes them to abandon their command.
	class CINFIFO : public Framework::CBitStream
	{
	public:
		CINFIFO(const std::atomic<bool>& abort, std::atomic<bool>& flushRequest);

		// Appends when all of it fits; otherwise drops it.
		void Write(const void* data, uint32_t size);
		// Appends as many whole quadwords as fit, up to count; returns how
		// many.
		uint32_t WriteQuadwords(const uint8_t* data, uint32_t count);

		uint32_t GetBitsLsbFirst(uint8_t count) override;
		uint32_t GetBits(uint8_t count) override;
		uint32_t PeekBitsLsbFirst(uint8_t count) override;
		uint32_t PeekBits(uint8_t count) override;
		void SeekToByteAlign() override;
		bool IsOnByteBoundary() override;

		void SkipBits(uint32_t count);
		// The bits available, at most count, left-aligned in count bits and
		// padded with zeros: never waits.
		uint32_t PeekAvailableBits(uint8_t count);
		uint32_t GetSize();
		uint32_t GetBitIndex();
		// Both at one moment, for IPU_BP.
		void GetState(uint32_t& size, uint32_t& bitIndex);
		void SetBitIndex(uint32_t index);
		void Reset();
		// Wakes a waiting reader to look at the abort and flush requests.
		void WakeUp();
		// Run by a waiting reader on a flush request, without the lock.
		void SetFlushHandler(const std::function<void()>& handler);

	private:
		void WaitForBits(std::unique_lock<std::mutex>& lock, uint32_t count);
		void WaitForBytes(std::unique_lock<std::mutex>& lock, uint32_t count);
		void WaitOnce(std::unique_lock<std::mutex>& lock);
		void Advance(std::unique_lock<std::mutex>& lock, uint32_t count);
		uint32_t ReadBits(uint32_t position, uint8_t count) const;

		uint8_t m_buffer[IN_FIFO_SIZE];
		uint32_t m_size = 0;
		uint32_t m_bitPosition = 0;
		std::mutex m_mutex;
		std::condition_variable m_dataAvailable;
		const std::atomic<bool>& m_abort;
		std::atomic<bool>& m_flushRequest;
		std::function<void()> m_flushHandler;
	};

	// IDEC's intermediate stage, between the block decoder's 16-bit samples
	// and the colour converter's bytes: one macroblock of 384 samples.
	class CIDecFifo : public Framework::CBitStream, public COutFifoBase
	{
	public:
		void Write(const void* data, uint32_t size) override;
		void Flush() override;
		void Reset();

		// The next byte, whatever the count.
		uint32_t GetBits(uint8_t count) override;
		uint32_t GetBitsLsbFirst(uint8_t count) override;
		uint32_t PeekBitsLsbFirst(uint8_t count) override;
		uint32_t PeekBits(uint8_t count) override;
		void SeekToByteAlign() override;
		bool IsOnByteBoundary() override;

	private:
		enum
		{
			BUFFER_SIZE = 384,
		};
		uint8_t m_buffer[BUFFER_SIZE] = {};
		uint32_t m_writeIndex = 0;
		uint32_t m_readIndex = 0;
	};

	CIPU();
	virtual ~CIPU();

	CIPU(const CIPU&) = delete;
	CIPU& operator=(const CIPU&) = delete;

	// Emulation thread. A command running or waiting is abandoned and the
	// unit comes back empty and idle: returns once the IPU thread has let go.
	void Reset();
	// Ends the IPU thread for good (waking a command that waits for input)
	// and joins it. The destructor does it too.
	void Stop();

	uint32_t GetRegister(uint32_t address);
	void SetRegister(uint32_t address, uint32_t value);

	// Channel 4's receiver: copies the whole quadwords that fit from EE RAM
	// (the address wrapping within its 32 MiB) and returns their count.
	uint32_t ReceiveDma(uint32_t address, uint32_t count, bool tagIncluded, const uint8_t* ram);

	void SetOutputSink(const OutputSink& sink);
	// The output held after a command reaches the sink, on the IPU thread:
	// posted when channel 3 starts.
	void RequestFlush();

	bool IsBusy() const;

	// The decoding steps, public for the tests. Blocks are 64 coefficients
	// in the order of decoding (scan order) until InverseScan.
	void DequantiseBlock(int16_t* block, bool intra, uint32_t qsc) const;
	void InverseScan(int16_t* block) const;
	void ConvertColorSpace(Framework::CBitStream& source, COutFifoBase& output, uint32_t count) const;
	// IPU thread only.
	void SetIqMatrix(bool nonIntra, const uint8_t* matrix);

private:
	struct CAbort
	{
	};

	void RunThread();
	void ExecuteCommand(uint32_t command);
	void ResetOnThread();
	void InitTables();

	void DecodeBlock(COutFifoBase& output, bool intra, bool dcReset, uint32_t qsc, uint32_t fb);
	void DecodeDctCoefficients(uint32_t component, int16_t* block, bool intra);
	int32_t DecodeDcDifference(uint32_t component);
	void DecodeIntra(bool dctTypeDecoded, uint32_t qsc, uint32_t fb);
	uint32_t DecodeVariableLength(uint32_t table, uint32_t fb);
	uint32_t GetIntraDcPrecision() const;

	uint32_t m_chromaMap[16][16];
	uint8_t m_intraIq[64];
	uint8_t m_nonIntraIq[64];
	uint16_t m_vqClut[16] = {};
	uint16_t m_th0 = 0;
	uint16_t m_th1 = 0;
	uint16_t m_dcPredictor[3] = {};

	std::atomic<uint32_t> m_result{0};
	std::atomic<uint32_t> m_ctrl{0};
	// Commands posted and not yet finished.
	std::atomic<uint32_t> m_busyCount{0};
	bool m_cmdBusySnapshot = false;
	bool m_topBusySnapshot = false;

	// Set while a reset or the end of the machine abandons the commands.
	std::atomic<bool> m_abort{false};
	std::atomic<bool> m_flushRequest{false};
	std::atomic<bool> m_end{false};

	COUTFIFO m_outFifo;
	CINFIFO m_inFifo;
	CMailBox m_mailBox;
	std::thread m_thread;
};
