#include "ps2/ipu/IPU.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

CIPU::CIPU()
    : m_outFifo(m_abort)
    , m_inFifo(m_abort, m_flushRequest)
{
	memset(m_intraIq, 0, sizeof(m_intraIq));
	memset(m_nonIntraIq, 0, sizeof(m_nonIntraIq));
	InitTables();
	m_inFifo.SetFlushHandler([this]() { m_outFifo.Flush(); });
	m_thread = std::thread([this]() { RunThread(); });
}

CIPU::~CIPU()
{
	Stop();
}

void CIPU::Stop()
{
	if(!m_thread.joinable())
	{
		return;
	}
	m_end = true;
	m_abort = true;
	m_inFifo.WakeUp();
	// Wakes an idle thread at once rather than at its next 100 ms.
	m_mailBox.SendCall([]() {});
	m_thread.join();
}

void CIPU::RunThread()
{
	while(!m_end)
	{
		m_mailBox.WaitForCallTimed();
		while(!m_end && m_mailBox.IsPending())
		{
			try
			{
				m_mailBox.ReceiveCall();
			}
			catch(const std::exception& exception)
			{
				// Nothing may end this thread but the machine's end.
				printf("IPU: %s\r\n", exception.what());
			}
			catch(...)
			{
			}
		}
	}
}

void CIPU::Reset()
{
	if(m_thread.joinable())
	{
		// The abandoned command leaves at its next FIFO access; the waited
		// call runs after it and after every command queued before it.
		m_abort = true;
		m_inFifo.WakeUp();
		m_mailBox.SendCall([this]() { ResetOnThread(); }, true);
	}
	else
	{
		ResetOnThread();
	}
	m_cmdBusySnapshot = false;
	m_topBusySnapshot = false;
}

void CIPU::ResetOnThread()
{
	m_inFifo.Reset();
	m_inFifo.SetBitIndex(0);
	m_outFifo.Clear();
	m_ctrl = 0;
	m_result = 0;
	m_busyCount = 0;
	m_flushRequest = false;
	InitTables();
	m_abort = false;
}

void CIPU::InitTables()
{
	for(uint32_t y = 0; y < 16; y++)
	{
		for(uint32_t x = 0; x < 16; x++)
		{
			m_chromaMap[y][x] = (y / 2) * 8 + x / 2;
		}
	}
}

bool CIPU::IsBusy() const
{
	return m_busyCount != 0;
}

void CIPU::SetOutputSink(const OutputSink& sink)
{
	m_outFifo.SetSink(sink);
}

void CIPU::RequestFlush()
{
	if(!m_thread.joinable())
	{
		return;
	}
	m_flushRequest = true;
	// Idle, the thread flushes from its mailbox; inside a command that waits
	// for input, the FIFO's wait does it.
	m_mailBox.SendCall(
	    [this]()
	    {
		    try
		    {
			    if(m_flushRequest.exchange(false))
			    {
				    m_outFifo.Flush();
			    }
		    }
		    catch(const CAbort&)
		    {
			    // A reset came first: the output is dropped.
		    }
	    });
	m_inFifo.WakeUp();
}

uint32_t CIPU::GetRegister(uint32_t address)
{
	switch(address)
	{
	case IPU_CMD:
		m_cmdBusySnapshot = IsBusy();
		return m_result;
	case IPU_CMD_HIGH:
		return m_cmdBusySnapshot ? 0x80000000 : 0;
	case IPU_CTRL:
		return (IsBusy() ? static_cast<uint32_t>(CTRL_BUSY) : 0U) | m_ctrl;
	case IPU_BP:
	{
		uint32_t size = 0;
		uint32_t bitIndex = 0;
		m_inFifo.GetState(size, bitIndex);
		return ((size & ~15U) << 4) | bitIndex;
	}
	case IPU_TOP:
		m_topBusySnapshot = IsBusy();
		// Never waits: the emulation thread is the one that would feed it.
		return m_topBusySnapshot ? 0 : m_inFifo.PeekAvailableBits(32);
	case IPU_TOP_HIGH:
		return m_topBusySnapshot ? 0x80000000 : 0;
	default:
		return 0;
	}
}

void CIPU::SetRegister(uint32_t address, uint32_t value)
{
	if(address >= IPU_IN_FIFO && address <= IPU_IN_FIFO_END && (address & 3) == 0)
	{
		m_inFifo.Write(&value, 4);
		return;
	}
	switch(address)
	{
	case IPU_CMD:
		m_busyCount++;
		m_mailBox.SendCall([this, value]() { ExecuteCommand(value); });
		break;
	case IPU_CTRL:
		if(value & CTRL_RST)
		{
			Reset();
		}
		m_ctrl = (m_ctrl & ~CTRL_WRITABLE) | (value & CTRL_WRITABLE);
		break;
	default:
		break;
	}
}

uint32_t CIPU::ReceiveDma(uint32_t address, uint32_t count, bool, const uint8_t* ram)
{
	uint32_t offset = address & (EE_RAM_SIZE - 1);
	if(static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * 16 <= EE_RAM_SIZE)
	{
		// All of it inside RAM: what fits goes in one piece.
		return m_inFifo.WriteQuadwords(ram + offset, count);
	}
	uint32_t taken = 0;
	while(taken < count)
	{
		// Quadword by quadword, each copied within the 32 MiB.
		uint8_t quadword[16];
		for(uint32_t i = 0; i < 16; i++)
		{
			quadword[i] = ram[(address + taken * 16 + i) & (EE_RAM_SIZE - 1)];
		}
		if(m_inFifo.WriteQuadwords(quadword, 1) == 0)
		{
			break;
		}
		taken++;
	}
	return taken;
}

void CIPU::ExecuteCommand(uint32_t command)
{
	if(m_abort)
	{
		// Queued before a reset: abandoned unseen.
		return;
	}
	try
	{
		uint32_t fb = command & 0x3F;
		uint32_t qsc = (command >> 16) & 0x1F;
		switch(command >> 28)
		{
		case CMD_BCLR:
			m_inFifo.Reset();
			m_inFifo.SetBitIndex(command & 0x7F);
			break;
		case CMD_IDEC:
			DecodeIntra((command & (1 << 24)) != 0, qsc, fb);
			break;
		case CMD_BDEC:
			DecodeBlock(m_outFifo, (command & (1 << 27)) != 0, (command & (1 << 26)) != 0, qsc, fb);
			break;
		case CMD_VDEC:
			m_result = DecodeVariableLength((command >> 26) & 3, fb);
			break;
		case CMD_FDEC:
			m_inFifo.SkipBits(fb);
			m_result = m_inFifo.PeekBits(32);
			break;
		case CMD_SETIQ:
		{
			uint8_t matrix[64];
			for(uint8_t& entry : matrix)
			{
				entry = static_cast<uint8_t>(m_inFifo.GetBits(8));
			}
			SetIqMatrix((command & (1 << 27)) != 0, matrix);
			break;
		}
		case CMD_SETVQ:
			for(uint16_t& entry : m_vqClut)
			{
				entry = static_cast<uint16_t>(m_inFifo.GetBits(16));
			}
			break;
		case CMD_CSC:
			ConvertColorSpace(m_inFifo, m_outFifo, command & 0x7FF);
			break;
		case CMD_SETTH:
			m_th0 = static_cast<uint16_t>(command & 0x1FF);
			m_th1 = static_cast<uint16_t>((command >> 16) & 0x1FF);
			break;
		default:
			break;
		}
	}
	catch(const CAbort&)
	{
		// Reset or machine end: the command's work is dropped.
		return;
	}
	catch(const std::exception& exception)
	{
		// A failure must not end the thread (and the process with it).
		printf("IPU: %s\r\n", exception.what());
	}
	if(!m_abort && m_busyCount != 0)
	{
		m_busyCount--;
	}
}

void CIPU::SetIqMatrix(bool nonIntra, const uint8_t* matrix)
{
	memcpy(nonIntra ? m_nonIntraIq : m_intraIq, matrix, 64);
}
