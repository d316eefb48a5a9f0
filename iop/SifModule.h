#pragma once

#include <cstdint>

// An RPC server on the IOP side. The EE's call runs it directly on EE
// memory: args and ret point into EE RAM.
class CSifModule
{
public:
	virtual ~CSifModule() = default;

	// True when the answer is complete; false when the server answers later
	// through the SIF manager's SendCallReply.
	virtual bool Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
	                    uint8_t* eeRam) = 0;
};
