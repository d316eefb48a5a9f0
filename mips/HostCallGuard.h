#pragma once

#include <exception>

// Host functions that generated code calls must never let a C++ exception
// run into the generated code (it ends the process). They run their body
// through HostCallGuard::Run: a failure is caught, its text kept, and once
// the catch block is left the failure handler is called. The block runner
// installs a handler that longjmps back to its own setjmp and throws the
// kept text there as a std::runtime_error. Without a handler (host code
// calling these functions directly) the failure is thrown again as a
// std::runtime_error with the same text.
namespace HostCallGuard
{
	// Must not return. The text stays valid until the next failure on the
	// same thread.
	typedef void (*FailureHandler)(const char* message);

	void SetFailureHandler(FailureHandler handler);
	FailureHandler GetFailureHandler();

	// Keeps a copy of the text (truncated to 255 bytes) for this thread.
	void StoreFailure(const char* message);
	// Hands the stored text to the handler; never returns.
	[[noreturn]] void RaiseStoredFailure();

	template <typename Function> auto Run(Function&& function) -> decltype(function())
	{
		try
		{
			return function();
		}
		catch(const std::exception& exception)
		{
			StoreFailure(exception.what());
		}
		catch(...)
		{
			StoreFailure("Unknown failure in a host call.");
		}
		// Outside the catch block: the exception object is gone, so the
		// handler may longjmp without leaving the runtime in a caught state.
		RaiseStoredFailure();
	}
}
