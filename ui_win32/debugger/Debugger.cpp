#include "ui_win32/debugger/Debugger.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>

void CDebugger::InitializeConsole()
{
	const char* inherit = getenv("TARVEX_INHERIT_STDOUT");
	if(inherit && inherit[0] != '\0')
	{
		// Unbuffered, so a test reading the pipe sees each message as it
		// is printed, even if the program is killed.
		setvbuf(stdout, nullptr, _IONBF, 0);
		return;
	}
	if(!AllocConsole())
	{
		return;
	}
	HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
	CONSOLE_SCREEN_BUFFER_INFO info;
	if(output != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(output, &info))
	{
		COORD size = info.dwSize;
		size.Y = 1000;
		SetConsoleScreenBufferSize(output, size);
	}
	if(freopen("CONOUT$", "w", stdout))
	{
		setvbuf(stdout, nullptr, _IONBF, 0);
	}
	std::ios::sync_with_stdio();
}
