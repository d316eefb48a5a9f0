#include <windows.h>
#include <exception>
#include <memory>
#include "framework/StringConversion.h"
#include "framework/win32/UserInteraction.h"
#include "ps2/PS2VM.h"
#include "ui_win32/MainWindow.h"

// The wide entry point, so that a path on the command line keeps every
// character whatever the system's code page.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int)
{
	auto virtualMachine = std::make_unique<CPS2VM>();
	try
	{
		CMainWindow mainWindow(*virtualMachine, Framework::WideToMultiByte(commandLine).c_str());
		mainWindow.Loop();
	}
	catch(const std::exception& exception)
	{
		Framework::Win32::CUserInteraction::GetInstance().ShowMessageBox(
		    nullptr, Framework::MultiByteToWide(exception.what()), nullptr, MB_ICONERROR);
		return 1;
	}
	virtualMachine.reset();
	return 0;
}
