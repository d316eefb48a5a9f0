#include "framework/win32/UserInteraction.h"
#include <atomic>
#include "framework/win32/SystemUserInteraction.h"

using namespace Framework::Win32;

namespace
{
	// Null stands for the system's object. The pointer does not own its target, so whoever
	// installs one must keep it alive while it is installed.
	std::atomic<CUserInteraction*> g_instance{nullptr};

	CUserInteraction& GetSystemInstance()
	{
		static CSystemUserInteraction instance;
		return instance;
	}
}

CUserInteraction& CUserInteraction::GetInstance()
{
	CUserInteraction* instance = g_instance.load();
	return instance ? *instance : GetSystemInstance();
}

CUserInteraction* CUserInteraction::SetInstance(CUserInteraction* instance)
{
	// Returns the raw previous value, null included, so handing it back later restores the same
	// state.
	return g_instance.exchange(instance);
}
