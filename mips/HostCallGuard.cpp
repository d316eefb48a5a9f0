#include "mips/HostCallGuard.h"
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace
{
	std::atomic<HostCallGuard::FailureHandler> g_failureHandler{nullptr};
	thread_local char g_failureMessage[256];
}

void HostCallGuard::SetFailureHandler(FailureHandler handler)
{
	g_failureHandler = handler;
}

HostCallGuard::FailureHandler HostCallGuard::GetFailureHandler()
{
	return g_failureHandler;
}

void HostCallGuard::StoreFailure(const char* message)
{
	if(message == nullptr)
	{
		message = "";
	}
	strncpy(g_failureMessage, message, sizeof(g_failureMessage) - 1);
	g_failureMessage[sizeof(g_failureMessage) - 1] = 0;
}

void HostCallGuard::RaiseStoredFailure()
{
	FailureHandler handler = g_failureHandler;
	if(handler == nullptr)
	{
		throw std::runtime_error(g_failureMessage);
	}
	handler(g_failureMessage);
	// A handler that returns would resume generated code in an undefined
	// state; stopping here is the only safe answer.
	std::abort();
}
