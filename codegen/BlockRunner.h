#pragma once

#include <exception>

// Runs generated code on a context, and carries failures of the host
// functions it calls back to the caller. A C++ exception must never unwind
// through generated code (it ends the process on both toolchains), so host
// entry points catch everything, and the runner longjmps back to its own
// frame and throws an ordinary std::runtime_error from there.
class CBlockRunner
{
public:
	// Calls the code with EBP pointing at the context; EBX, ESI, EDI and EBP
	// are preserved around it. Throws std::runtime_error with the message of
	// a failure that a guarded host function reported.
	static void Run(const void* code, void* context);

	// Runs a whole sequence of generated-code calls under one guard, so
	// that a loop over many blocks pays for the setjmp once. Inside the
	// function, CallCode runs code without a guard of its own. The function
	// and everything it calls must keep no objects with destructors alive
	// across CallCode: a host failure jumps straight back here. Ordinary
	// C++ exceptions thrown outside generated code pass through unchanged.
	static void Guarded(void (*function)(void*), void* param);
	// Inline, so that a loop over blocks makes no call of its own between
	// two blocks. The code may change every general register; saving EBX,
	// ESI and EDI here instead of naming them clobbered lets the caller keep
	// its loop variables in them across the call.
	static void CallCode(const void* code, void* context)
	{
		asm volatile("pushl %%ebx\n\t"
		             "pushl %%esi\n\t"
		             "pushl %%edi\n\t"
		             "pushl %%ebp\n\t"
		             "movl %%ecx, %%ebp\n\t"
		             "call *%%eax\n\t"
		             "popl %%ebp\n\t"
		             "popl %%edi\n\t"
		             "popl %%esi\n\t"
		             "popl %%ebx\n\t"
		             : "+a"(code), "+c"(context)
		             :
		             : "edx", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
	}

	// Wraps the body of a host function that generated code calls.
	template <typename Function> static auto Guard(Function&& function) -> decltype(function())
	{
		try
		{
			return function();
		}
		catch(const std::exception& exception)
		{
			SetFailure(exception.what());
		}
		catch(...)
		{
			SetFailure("Unknown failure in a host function.");
		}
		// Outside the catch blocks: no exception object is live any more.
		Escape();
	}

	static bool IsRunning();

private:
	static void SetFailure(const char* message);
	// Jumps back to the innermost Run, or throws when no code is running
	// (a host function called directly by host code).
	[[noreturn]] static void Escape();
};
