#pragma once

#include <cstdint>

class CINTC;

// The EE timer block. The console's timers are not emulated: the block
// keeps its register area, which the machine reset clears, and nothing else.
class CTimer
{
public:
	enum
	{
		REGISTER_COUNT = 16,
	};

	explicit CTimer(CINTC& intc);
	virtual ~CTimer() = default;

	void Reset();
	uint32_t GetRegister(unsigned int index) const;

private:
	uint32_t m_registers[REGISTER_COUNT] = {};
	CINTC& m_intc;
};
