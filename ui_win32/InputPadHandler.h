#pragma once

#include <cstdint>
#include <memory>
#include "iop/ControllerInfo.h"
#include "ps2/PadHandler.h"
#include "ui_win32/DirectInputEventSource.h"
#include "ui_win32/InputConfig.h"

// The pad handler's work, apart from DirectInput itself: once per vertical
// blank it drains the event source through the bindings and tells its
// listeners every change, as changes of pad 0.
//
// When someone else took events from the source since the last vertical
// blank (the controller settings, which run while the machine is paused),
// what they took never reached the listeners, a release maybe among it.
// Then what is left in the buffers is dropped and every bound input is set
// from its device's state instead; an input that lost its binding meanwhile
// is let go.
class CInputPadHandler : public CPadHandler
{
public:
	CInputPadHandler(std::unique_ptr<DirectInput::CEventSource> source, CInputConfig& config);
	~CInputPadHandler() override;

	void Update(uint8_t* ram) override;

	DirectInput::CEventSource& GetEventSource();

protected:
	// Axes get their value's second byte, the other inputs pressed or not.
	void ProcessInput(PS2::CControllerInfo::BUTTON button, uint32_t value, uint8_t* ram);

private:
	enum
	{
		NOT_REPORTED = -1,
	};

	// The source's events through the bindings to the handler.
	DirectInput::CEventSource::InputEventHandler TranslateTo(const CInputConfig::InputEventHandler& handler) const;
	static int ReportedForm(PS2::CControllerInfo::BUTTON button, uint32_t value);
	void Resynchronise(uint8_t* ram);

	std::unique_ptr<DirectInput::CEventSource> m_source;
	CInputConfig& m_config;
	uint32_t m_drainCount;
	// What the listeners were last told of each input, in ReportedForm.
	int m_reported[PS2::CControllerInfo::MAX_BUTTONS];
};
