#pragma once

#include <cstdint>

// An RPC's request and answer as words, each inside the size the call gave:
// a word past the request reads as 0, one past the answer is dropped (the
// EE receives no more than it asked for).
namespace SifRpcWords
{
	inline uint32_t GetArgument(const uint32_t* args, uint32_t argsSize, uint32_t index)
	{
		return (args != nullptr && index < argsSize / 4) ? args[index] : 0;
	}

	inline void SetReturn(uint32_t* ret, uint32_t retSize, uint32_t index, uint32_t value)
	{
		if(ret != nullptr && index < retSize / 4)
		{
			ret[index] = value;
		}
	}
}
