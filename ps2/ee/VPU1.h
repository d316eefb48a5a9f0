#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "ps2/ee/VPU.h"

// VIF1's decoder: VU1's double buffering (BASE, OFFSET, TOP, TOPS), the
// flushes and DIRECT, which hands GIF packets to the GIF.
class CVPU1 : public CVPU
{
public:
	CVPU1(CVIF& vif, unsigned int number, const CVIF::VPUINIT& init);

	void Reset() override;
	uint32_t GetTOP() const override;
	void SaveState(Framework::CZipArchiveWriter& archive) override;
	void LoadState(Framework::CZipArchiveReader& archive) override;

	// "vif/vpu_" + number + ".xml", then "vif/vpu1_" + number + ".xml".
	static std::vector<std::string> GetStateMemberNames(unsigned int number);

	uint32_t GetBASE() const;
	uint32_t GetOFST() const;
	uint32_t GetTOPS() const;

protected:
	void StartMicroProgram(uint32_t address) override;
	void ExecuteCommand(CVIF::CFifoStream& stream, uint32_t code) override;
	void Cmd_UNPACK(CVIF::CFifoStream& stream, uint32_t code, uint32_t address) override;
	virtual void Cmd_DIRECT(CVIF::CFifoStream& stream, uint32_t code);

private:
	uint32_t m_BASE = 0;
	uint32_t m_OFST = 0;
	uint32_t m_TOP = 0;
	uint32_t m_TOPS = 0;
	std::vector<uint8_t> m_directBuffer;
};
