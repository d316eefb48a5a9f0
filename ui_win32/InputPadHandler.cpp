/*
 * Drains the DirectInput source once per Update, runs the events through the bindings and passes
 * the results to the pad listeners. The drain count decides the path: unchanged, queued events are
 * forwarded in turn; changed, Resynchronise rebuilds the inputs from device states. Both paths end
 * in ProcessInput, which keeps m_reported in step with what was sent.
 */
#include "ui_win32/InputPadHandler.h"
#include "iop/PadListener.h"

using PS2::CControllerInfo;

CInputPadHandler::CInputPadHandler(std::unique_ptr<DirectInput::CEventSource> source, CInputConfig& config)
    : m_source(std::move(source))
    , m_config(config)
    , m_drainCount(m_source->GetDrainCount())
{
	for(int& reported : m_reported)
	{
		reported = NOT_REPORTED;
	}
}

CInputPadHandler::~CInputPadHandler() = default;

DirectInput::CEventSource& CInputPadHandler::GetEventSource()
{
	return *m_source;
}

// Axes keep only bits 8 to 15, so 0x7FFF becomes 127 and a change in the low byte alone counts as
// none; 0x80 from a key becomes 1.
int CInputPadHandler::ReportedForm(CControllerInfo::BUTTON button, uint32_t value)
{
	if(CControllerInfo::IsAxis(button))
	{
		return static_cast<uint8_t>(value >> 8);
	}
	return (value != 0) ? 1 : 0;
}

DirectInput::CEventSource::InputEventHandler
CInputPadHandler::TranslateTo(const CInputConfig::InputEventHandler& handler) const
{
	return [this, handler](const GUID& device, uint32_t offset, uint32_t value)
	{ m_config.TranslateInputEvent(device, offset, value, handler); };
}

void CInputPadHandler::Update(uint8_t* ram)
{
	if(m_source->GetDrainCount() != m_drainCount)
	{
		Resynchronise(ram);
	}
	else
	{
		m_source->ProcessEvents(
		    TranslateTo([&](CControllerInfo::BUTTON button, uint32_t value) { ProcessInput(button, value, ram); }));
	}
	// Read after our own drain, so that the next Update doesn't take it for someone else's.
	m_drainCount = m_source->GetDrainCount();
}

void CInputPadHandler::Resynchronise(uint8_t* ram)
{
	// What piled up is already out of date: the device states follow it,
	// and they are what the listeners get.
	m_source->ProcessEvents([](const GUID&, uint32_t, uint32_t) {});
	bool stated[CControllerInfo::MAX_BUTTONS] = {};
	m_source->ReportDeviceStates(TranslateTo(
	    [&](CControllerInfo::BUTTON button, uint32_t value)
	    {
		    stated[button] = true;
		    if(m_reported[button] != ReportedForm(button, value))
		    {
			    ProcessInput(button, value, ram);
		    }
	    }));
	for(unsigned int i = 0; i < CControllerInfo::MAX_BUTTONS; i++)
	{
		auto button = static_cast<CControllerInfo::BUTTON>(i);
		// An axis that no state reached keeps its last value; only a button last told as pressed
		// needs a release.
		if(!stated[i] && !CControllerInfo::IsAxis(button) && m_reported[i] == 1)
		{
			ProcessInput(button, 0, ram);
		}
	}
}

void CInputPadHandler::ProcessInput(CControllerInfo::BUTTON button, uint32_t value, uint8_t* ram)
{
	m_reported[button] = ReportedForm(button, value);
	for(CPadListener* listener : m_listeners)
	{
		if(CControllerInfo::IsAxis(button))
		{
			listener->SetAxisState(0, button, static_cast<uint8_t>(value >> 8), ram);
		}
		else
		{
			listener->SetButtonState(0, button, value != 0, ram);
		}
	}
}
