#pragma once

#include <windows.h>
#include <atomic>
#include <cstdint>

namespace Framework
{
	namespace Win32
	{
		// One command at a time from a window's thread to its worker thread.
		// The sender blocks until the worker has completed the command, but
		// keeps answering messages sent to its windows meanwhile, so a worker
		// that sends one does not deadlock.
		//
		// Worker loop:
		//   for(;;) {
		//     if(command.IsPending()) { handle command.GetCommand(); command.Complete(0); if it was 0, leave; }
		//     else { render a frame; Sleep(16); }
		//   }
		class CThreadCommand
		{
		public:
			CThreadCommand();
			~CThreadCommand();

			CThreadCommand(const CThreadCommand&) = delete;
			CThreadCommand& operator=(const CThreadCommand&) = delete;

			// The window's thread.
			uint32_t SendAndWait(uint32_t command, uintptr_t parameter);

			// The worker's thread.
			bool IsPending() const;
			uint32_t GetCommand() const;
			uintptr_t GetParameter() const;
			void Complete(uint32_t result);

		private:
			HANDLE m_event = nullptr;
			uint32_t m_command = 0;
			uint32_t m_result = 0;
			uintptr_t m_parameter = 0;
			std::atomic<bool> m_pending{false};
		};
	}
}
