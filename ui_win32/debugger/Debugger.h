#pragma once

// The debugger. For now only the diagnostic console that the main window
// opens before anything else prints.
class CDebugger
{
public:
	// Gives the process a console of 1000 lines and sends stdout there,
	// unbuffered. When TARVEX_INHERIT_STDOUT is set (test runs, scripts), the
	// standard output the process was started with is kept instead: under
	// Wine a new console's output never reaches the Unix side.
	static void InitializeConsole();
};
