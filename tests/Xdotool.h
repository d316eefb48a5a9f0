#pragma once

#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>

namespace TestSupport
{
	// Starts a program of the Linux side (Wine runs Unix executables given
	// by their path). Wine gives no handle to wait on, so only the start
	// tells.
	inline bool StartUnixProgram(const std::string& commandLine)
	{
		std::vector<char> text(commandLine.begin(), commandLine.end());
		text.push_back(0);
		STARTUPINFOA startup = {};
		startup.cb = sizeof(startup);
		PROCESS_INFORMATION process = {};
		if(!CreateProcessA(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
		{
			return false;
		}
		CloseHandle(process.hThread);
		CloseHandle(process.hProcess);
		return true;
	}

	// xdotool gives the window's X window the focus, then runs the key
	// command ("key z", "keydown z", ...) on the X server. The window may
	// belong to another process: Wine keeps window properties in its server.
	inline bool XdotoolOnWindow(HWND window, const char* keyCommand)
	{
		auto xWindow = reinterpret_cast<UINT_PTR>(GetPropA(window, "__wine_x11_whole_window"));
		if(xWindow == 0)
		{
			return false;
		}
		char command[160];
		snprintf(command, sizeof(command), "/usr/bin/xdotool windowfocus --sync %lu %s",
		         static_cast<unsigned long>(xWindow), keyCommand);
		return StartUnixProgram(command);
	}
}
