/*
 * Keeps goto addresses in a fixed array, with the position as a cursor between the way back and
 * the way forward. A position of -1 means that nothing is left to go back to.
 */
#include "ui_win32/debugger/DisAsmHistory.h"
#include <algorithm>

void CDisAsmHistory::Save(uint32_t address)
{
	if(m_count == SIZE)
	{
		// Shifts everything down one place, leaving index 19 for the new address.
		std::copy(m_entries.begin() + 1, m_entries.end(), m_entries.begin());
		m_count = SIZE - 1;
	}
	m_entries[m_count] = address;
	m_position = m_count;
	m_count++;
}

bool CDisAsmHistory::CanGoBack() const
{
	return (m_count > 0) && (m_position != -1);
}

bool CDisAsmHistory::CanGoForward() const
{
	return (m_count > 0) && (m_position + 1 != m_count);
}

uint32_t CDisAsmHistory::GetBackAddress() const
{
	return CanGoBack() ? m_entries[m_position] : 0;
}

uint32_t CDisAsmHistory::GetForwardAddress() const
{
	return CanGoForward() ? m_entries[m_position + 1] : 0;
}

bool CDisAsmHistory::GoBack(uint32_t& viewAddress)
{
	if(!CanGoBack())
	{
		return false;
	}
	// With the view at 0x300 and the entry 0x100, the view becomes 0x100 and the entry 0x300,
	// which GoForward swaps back.
	std::swap(m_entries[m_position], viewAddress);
	m_position--;
	return true;
}

bool CDisAsmHistory::GoForward(uint32_t& viewAddress)
{
	if(!CanGoForward())
	{
		return false;
	}
	m_position++;
	std::swap(m_entries[m_position], viewAddress);
	return true;
}

int CDisAsmHistory::GetPosition() const
{
	return m_position;
}

int CDisAsmHistory::GetCount() const
{
	return m_count;
}

uint32_t CDisAsmHistory::GetEntry(int index) const
{
	return (index >= 0 && index < m_count) ? m_entries[index] : 0;
}
