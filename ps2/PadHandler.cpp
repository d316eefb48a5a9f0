/*
 * Keeps listeners in insertion order; one inserted twice is listed twice, and clearing deletes
 * none.
 */
#include "ps2/PadHandler.h"

void CPadHandler::InsertListener(CPadListener* listener)
{
	m_listeners.push_back(listener);
}

void CPadHandler::RemoveAllListeners()
{
	m_listeners.clear();
}

const CPadHandler::ListenerList& CPadHandler::GetListeners() const
{
	return m_listeners;
}
