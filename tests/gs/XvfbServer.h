#pragma once

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

namespace TestSupport
{
	// A private X server on a free display for native OpenGL tests, stopped
	// again by its process id.
	class CXvfbServer
	{
	public:
		CXvfbServer() = default;
		CXvfbServer(const CXvfbServer&) = delete;
		CXvfbServer& operator=(const CXvfbServer&) = delete;

		~CXvfbServer()
		{
			Stop();
		}

		// Starts it and points DISPLAY at it; false when it can't be started.
		bool Start()
		{
			int fds[2];
			if(pipe(fds) != 0)
			{
				return false;
			}
			m_pid = fork();
			if(m_pid < 0)
			{
				close(fds[0]);
				close(fds[1]);
				return false;
			}
			if(m_pid == 0)
			{
				close(fds[0]);
				int devnull = open("/dev/null", O_RDWR);
				if(devnull >= 0)
				{
					dup2(devnull, 0);
					dup2(devnull, 1);
					dup2(devnull, 2);
				}
				std::string fd = std::to_string(fds[1]);
				execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
				       static_cast<char*>(nullptr));
				_exit(127);
			}
			close(fds[1]);
			// Xvfb writes the display number it chose once it accepts clients.
			std::string display;
			pollfd poller = {fds[0], POLLIN, 0};
			while(display.find('\n') == std::string::npos && poll(&poller, 1, 10000) > 0)
			{
				char buffer[16];
				ssize_t count = read(fds[0], buffer, sizeof(buffer));
				if(count <= 0)
				{
					break;
				}
				display.append(buffer, static_cast<size_t>(count));
			}
			close(fds[0]);
			size_t end = display.find('\n');
			if(end == std::string::npos || end == 0)
			{
				Stop();
				return false;
			}
			setenv("DISPLAY", (":" + display.substr(0, end)).c_str(), 1);
			return true;
		}

		void Stop()
		{
			if(m_pid > 0)
			{
				kill(m_pid, SIGTERM);
				waitpid(m_pid, nullptr, 0);
				m_pid = -1;
			}
		}

	private:
		pid_t m_pid = -1;
	};
}

#endif
