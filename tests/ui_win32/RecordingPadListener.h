#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include "iop/PadListener.h"

namespace TestSupport
{
	// Writes down every change a pad handler reports, as "pad button down",
	// "pad button up" or "pad axis value". It may be told on one thread and
	// read on another.
	class CRecordingPadListener : public CPadListener
	{
	public:
		void SetButtonState(unsigned int pad, PS2::CControllerInfo::BUTTON button, bool pressed, uint8_t* ram) override
		{
			Add(ram,
			    std::to_string(pad) + " " + PS2::CControllerInfo::m_buttonName[button] + (pressed ? " down" : " up"));
		}
		void SetAxisState(unsigned int pad, PS2::CControllerInfo::BUTTON button, uint8_t value, uint8_t* ram) override
		{
			Add(ram,
			    std::to_string(pad) + " " + PS2::CControllerInfo::m_buttonName[button] + " " + std::to_string(value));
		}

		std::vector<std::string> Take()
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			std::vector<std::string> log;
			log.swap(m_log);
			m_count = 0;
			return log;
		}
		size_t GetCount() const
		{
			return m_count;
		}
		// The EE RAM every report must carry.
		uint8_t* ram = nullptr;
		bool wrongRam = false;

	private:
		void Add(uint8_t* reportedRam, const std::string& entry)
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			if(reportedRam != ram)
			{
				wrongRam = true;
			}
			m_log.push_back(entry);
			m_count = m_log.size();
		}

		std::mutex m_mutex;
		std::vector<std::string> m_log;
		std::atomic<size_t> m_count{0};
	};
}
