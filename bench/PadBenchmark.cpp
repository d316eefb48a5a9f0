#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <vector>
#include "iop/ControllerInfo.h"
#include "iop/PadListener.h"
#include "iop/modules/DbcMan.h"
#include "iop/modules/PadMan.h"
#include "iop/modules/SifMan.h"
#include "ps2/PadHandler.h"

using PS2::CControllerInfo;

namespace
{
	const uint32_t EE_RAM_SIZE = 0x2000000;

	// Reports the given number of inputs at every vertical blank, each one
	// changing (buttons toggle, axes move), as the DirectInput handler
	// passes its changes on.
	class CChangingPadHandler : public CPadHandler
	{
	public:
		explicit CChangingPadHandler(unsigned int inputs)
		    : m_inputs(inputs)
		{
		}
		void Update(uint8_t* ram) override
		{
			m_frame++;
			for(unsigned int i = 0; i < m_inputs; i++)
			{
				auto button = static_cast<CControllerInfo::BUTTON>(i % CControllerInfo::MAX_BUTTONS);
				for(CPadListener* listener : m_listeners)
				{
					if(CControllerInfo::IsAxis(button))
					{
						listener->SetAxisState(0, button, static_cast<uint8_t>(m_frame), ram);
					}
					else
					{
						listener->SetButtonState(0, button, (m_frame & 1) != 0, ram);
					}
				}
			}
		}

	private:
		unsigned int m_inputs;
		uint32_t m_frame = 0;
	};

	// The machine's listeners as a program using both libraries leaves them:
	// padman's area open with the longer records, three dbcman sockets (two
	// on port 0). Argument 0: inputs changing per vertical blank.
	void PadUpdatePerVBlank(benchmark::State& state)
	{
		std::vector<uint8_t> ram(EE_RAM_SIZE);
		Iop::CSifManNull sifMan;
		Iop::CPadMan padman(sifMan);
		Iop::CDbcMan dbcman(sifMan);
		uint32_t answer[32] = {};
		uint32_t exex[32] = {Iop::CPadMan::COMMAND_SET_EXEX};
		padman.ProcessRequest(0, exex, sizeof(exex), answer, sizeof(answer), ram.data());
		uint32_t open[32] = {Iop::CPadMan::COMMAND_OPEN, 0, 0, 0, 0x00180000};
		padman.ProcessRequest(0, open, sizeof(open), answer, sizeof(answer), ram.data());
		dbcman.SetStatusBuffer(0x00170000, ram.data());
		for(uint32_t i = 0; i < 3; i++)
		{
			dbcman.CreateSocket(i / 2, 0, 0x00190000 + i * 0x100, 0, ram.data());
		}
		CChangingPadHandler handler(static_cast<unsigned int>(state.range(0)));
		handler.InsertListener(&dbcman);
		handler.InsertListener(&padman);
		for(auto _ : state)
		{
			handler.Update(ram.data());
			benchmark::ClobberMemory();
		}
		state.SetItemsProcessed(state.iterations());
		state.counters["vblanks/s"] =
		    benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
	}
}

BENCHMARK(PadUpdatePerVBlank)->Arg(0)->Arg(1)->Arg(18);

BENCHMARK_MAIN();
