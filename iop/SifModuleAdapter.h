#pragma once

#include <functional>
#include "iop/SifModule.h"

// A server that answers at once through a function: the host modules keep
// one per server id they serve.
class CSifModuleAdapter : public CSifModule
{
public:
	typedef std::function<void(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
	                           uint8_t* eeRam)>
	    Handler;

	CSifModuleAdapter() = default;
	explicit CSifModuleAdapter(Handler handler)
	    : m_handler(std::move(handler))
	{
	}

	bool Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
	            uint8_t* eeRam) override
	{
		if(m_handler)
		{
			m_handler(method, args, argsSize, ret, retSize, eeRam);
		}
		return true;
	}

private:
	Handler m_handler;
};
