#pragma once

namespace PS2
{
	// The pad's inputs; the names also build the input preference keys.
	class CControllerInfo
	{
	public:
		enum BUTTON
		{
			ANALOG_LEFT_X,
			ANALOG_LEFT_Y,
			ANALOG_RIGHT_X,
			ANALOG_RIGHT_Y,
			DPAD_UP,
			DPAD_DOWN,
			DPAD_LEFT,
			DPAD_RIGHT,
			SELECT,
			START,
			SQUARE,
			TRIANGLE,
			CIRCLE,
			CROSS,
			L1,
			L2,
			R1,
			R2,
			MAX_BUTTONS,
		};

		static const char* const m_buttonName[MAX_BUTTONS];

		// The four analog axes come first.
		static bool IsAxis(BUTTON button);
	};
}
