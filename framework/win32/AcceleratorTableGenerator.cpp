/*
 * Gathers keyboard accelerators and hands them to Windows as one table; with none gathered, Create
 * returns null without calling the API.
 */
#include "framework/win32/AcceleratorTableGenerator.h"

using namespace Framework::Win32;

void CAcceleratorTableGenerator::Insert(WORD command, WORD key, BYTE flags)
{
	ACCEL entry = {};
	entry.fVirt = flags;
	entry.key = key;
	entry.cmd = command;
	m_entries.push_back(entry);
}

HACCEL CAcceleratorTableGenerator::Create() const
{
	if(m_entries.empty())
	{
		return nullptr;
	}
	return CreateAcceleratorTableW(const_cast<ACCEL*>(m_entries.data()), static_cast<int>(m_entries.size()));
}
