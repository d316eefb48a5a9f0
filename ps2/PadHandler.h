#pragma once

#include <cstdint>
#include <functional>
#include <list>

class CPadListener;

// Base of the host input side: asked once per vertical blank for pad
// changes, which it reports to every listener in list order.
class CPadHandler
{
public:
	typedef std::function<CPadHandler*()> FactoryFunction;
	typedef std::list<CPadListener*> ListenerList;

	CPadHandler() = default;
	virtual ~CPadHandler() = default;

	CPadHandler(const CPadHandler&) = delete;
	CPadHandler& operator=(const CPadHandler&) = delete;

	virtual void Update(uint8_t* ram) = 0;

	// The listeners are not owned.
	void InsertListener(CPadListener* listener);
	void RemoveAllListeners();
	const ListenerList& GetListeners() const;

protected:
	ListenerList m_listeners;
};
