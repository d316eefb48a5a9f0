#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGIF;
class CMIPSCpu;
class CVPU;
class CVPU1;

namespace Framework
{
	class CZipArchiveReader;
	class CZipArchiveWriter;
}

// The front end of the vector units that DMA channels 0 and 1 talk to: one
// command decoder per unit (CVPU for VIF0, CVPU1 for VIF1), each with the
// reader over the block being transferred. Only VIF1 is live: channel 0's
// data are accepted and dropped.
class CVIF
{
public:
	// A vector unit as its VIF sees it: memories and CPU context.
	struct VPUINIT
	{
		uint8_t* microMem;
		uint8_t* vuMem;
		CMIPSCpu* context;
	};

	enum : uint32_t
	{
		// VPU_STAT: a unit runs a micro program.
		VPU_STAT_VU0_RUNNING = 0x001,
		VPU_STAT_VU1_RUNNING = 0x100,
	};

	// Reads one DMA block after the bytes an earlier block left unread, so
	// that a command cut by the end of a block goes on with the next one.
	// Every read stays inside EE RAM or the scratchpad: addresses wrap there.
	class CFifoStream
	{
	public:
		CFifoStream(uint8_t* ram, uint8_t* spr);
		virtual ~CFifoStream() = default;

		CFifoStream(const CFifoStream&) = delete;
		CFifoStream& operator=(const CFifoStream&) = delete;

		// Drops everything, the bytes left over included.
		void Reset();
		// The next block: size bytes at a guest address (bit 31 set: the
		// scratchpad).
		void SetDmaParams(uint32_t address, uint32_t size);
		// The block's first quadword is a DMA tag: its lower half is not
		// VIF data, its upper half is.
		void SkipTagLowerHalf();
		// Copies out (or skips, with a null destination) the next bytes;
		// more than are available throws.
		void Read(void* destination, uint32_t size);
		// Skips to the next 4-byte boundary of the stream.
		void Align32();
		uint32_t GetAvailableReadBytes() const;
		// The block's bytes that were not loaded into the reader yet.
		uint32_t GetRemainingDmaTransferSize() const;
		// Keeps the bytes loaded and lets go of the block's rest.
		void EndBlock();

	private:
		enum
		{
			// Leftovers of a quadword, a tag's upper half and the next
			// quadword fit.
			QUEUE_SIZE = 48,
		};

		void LoadQword();
		// The block's next bytes, wrapping inside the memory.
		void CopyFromSource(uint8_t* destination, uint32_t size);
		void Append(const uint8_t* data, uint32_t size);

		uint8_t* m_ram;
		uint8_t* m_spr;
		const uint8_t* m_source = nullptr;
		uint32_t m_sourceMask = 0;
		uint8_t m_queue[QUEUE_SIZE] = {};
		uint32_t m_queueStart = 0;
		uint32_t m_queueEnd = 0;
		uint32_t m_nextAddress = 0;
		uint32_t m_endAddress = 0;
		// Bytes read since the reset, for the 4-byte alignment.
		uint32_t m_position = 0;
	};

	CVIF(CGIF& gif, uint8_t* ram, uint8_t* spr, const VPUINIT& vpu0, const VPUINIT& vpu1);
	virtual ~CVIF();

	CVIF(const CVIF&) = delete;
	CVIF& operator=(const CVIF&) = delete;

	void Reset();

	// DMA channel 0's receiver: everything is accepted and dropped.
	uint32_t ReceiveVif0(uint32_t address, uint32_t count, uint32_t param, bool tagIncluded);
	// DMA channel 1's receiver: the quadwords taken into VIF1's reader.
	uint32_t ReceiveVif1(uint32_t address, uint32_t count, uint32_t param, bool tagIncluded);
	// Runs what VIF1 holds already: a command that waited for VU1 goes on
	// once VU1 has stopped, even when no transfer follows.
	void ResumeVif1();

	// While false (a skipped frame), VIF1 transfers are accepted and dropped.
	void SetEnabled(bool enabled);
	bool IsEnabled() const;

	uint32_t GetVpuStat() const;
	void SetVpuStatBits(uint32_t bits);
	void ClearVpuStatBits(uint32_t bits);

	CVPU& GetVpu0();
	CVPU1& GetVpu1();
	CGIF& GetGif();

	// The members SaveState writes, in order: "vif/regs.xml", "vif/vpu_0.xml",
	// "vif/vpu_1.xml", "vif/vpu1_1.xml".
	static std::vector<std::string> GetStateMemberNames();
	void SaveState(Framework::CZipArchiveWriter& archive);
	// The readers are emptied: bytes left from before are no part of the
	// loaded stream.
	void LoadState(Framework::CZipArchiveReader& archive);

private:
	uint32_t m_VPU_STAT = 0;
	std::unique_ptr<CVPU> m_vpu0;
	std::unique_ptr<CVPU1> m_vpu1;
	CGIF& m_gif;
	uint8_t* m_ram;
	uint8_t* m_spr;
	std::unique_ptr<CFifoStream> m_stream0;
	std::unique_ptr<CFifoStream> m_stream1;
	bool m_enabled = true;
};
