/*
 * Shows the present binding of one pad input and polls the event source on a timer until an event
 * suits that input. Each tick drains the source through OnInputEvent, which only remembers the
 * first accepted event; OnTimer then stores it in the configuration and closes the window. Closing
 * without a capture leaves the binding as it was.
 */
#include "ui_win32/InputBindingSelectionWindow.h"
#include <stdexcept>
#include "framework/LayoutExpression.h"
#include "framework/LayoutStretch.h"
#include "framework/StringConversion.h"
#include "framework/win32/LayoutWindow.h"
#include "ui_win32/BindingCaptureRule.h"

using namespace Framework;
using namespace Framework::Win32;
using PS2::CControllerInfo;

namespace
{
	const wchar_t* const CLASS_NAME = L"CInputBindingSelectionWindow";
	const DWORD WINDOW_STYLE = WS_POPUPWINDOW | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

	CControllerInfo::BUTTON CheckButton(CControllerInfo::BUTTON button)
	{
		// The cast turns a negative value into a large one, so a single comparison covers both
		// ends. The check runs in the initializer list, before the button indexes the name table.
		if(static_cast<unsigned int>(button) >= CControllerInfo::MAX_BUTTONS)
		{
			throw std::out_of_range("Invalid button.");
		}
		return button;
	}
}

CInputBindingSelectionWindow::CInputBindingSelectionWindow(HWND parent, DirectInput::CEventSource& source,
                                                           CInputConfig& config, CControllerInfo::BUTTON button)
    : CModalWindow(parent)
    , m_source(source)
    , m_config(config)
    , m_button(CheckButton(button))
{
	// A window class is registered once per process, so later windows reuse it.
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		RegisterClassExW(&windowClass);
	}
	const std::wstring title = L"Select new binding for " + MultiByteToWide(CControllerInfo::m_buttonName[button]);
	const CInputConfig::CBinding* binding = m_config.GetBinding(button);
	const std::wstring bindingText = binding ? binding->GetDescription(m_source) : L"Unbound";

	Create(WS_EX_DLGMODALFRAME, CLASS_NAME, title.c_str(), WINDOW_STYLE, CRect(0, 0, 400, 100), parent);

	m_bindingLabel = new CStatic(m_hWnd, bindingText.c_str(), SS_CENTER);
	m_layout = VerticalLayoutContainer(LayoutExpression(CLayoutStretch::Create()) +
	                                   CLayoutWindow::CreateHorizontallyStretched(100, 21, m_bindingLabel) +
	                                   CLayoutStretch::Create())
	               .GetLayoutObject();
	const CRect client = GetClientRect();
	m_layout->SetRect(client.Left() + 10, client.Top() + 10, client.Right() - 10, client.Bottom() - 10);
	m_layout->ApplyGeometry();

	SetTimer(m_hWnd, POLL_TIMER_ID, POLL_PERIOD, nullptr);
}

CInputBindingSelectionWindow::~CInputBindingSelectionWindow()
{
	if(IsWindow())
	{
		KillTimer(m_hWnd, POLL_TIMER_ID);
		Destroy();
	}
	m_layout.reset();
}

HWND CInputBindingSelectionWindow::GetLabel() const
{
	return m_bindingLabel->m_hWnd;
}

long CInputBindingSelectionWindow::OnActivate(unsigned int state, bool, HWND)
{
	m_isActive = (state != WA_INACTIVE);
	return 1;
}

long CInputBindingSelectionWindow::OnTimer()
{
	// Drains even while the window is inactive, so that input made elsewhere is thrown away
	// instead of being captured on return.
	m_source.ProcessEvents([this](const GUID& device, uint32_t offset, uint32_t value)
	                       { OnInputEvent(device, offset, value); });
	if(m_isCaptured)
	{
		// Done after the drain, so the configuration doesn't change and the window doesn't close
		// while the source is still calling back.
		m_config.SetBinding(m_button, m_captured);
		KillTimer(m_hWnd, POLL_TIMER_ID);
		CModalWindow::Close();
	}
	return 0;
}

void CInputBindingSelectionWindow::OnInputEvent(const GUID& device, uint32_t offset, uint32_t value)
{
	// Once an event is captured, the rest of the same drain is ignored: the first suitable one
	// wins.
	if(!m_isActive || m_isCaptured)
	{
		return;
	}
	DirectInput::CEventSource::OBJECT_TYPE type;
	if(!m_source.GetObjectType(device, offset, type))
	{
		// Without a known object type the capture rule can't be applied, so the event is passed
		// over.
		return;
	}
	if(CBindingCaptureRule::Accepts(m_button, type, value))
	{
		m_captured = CInputConfig::BINDINGINFO{device, offset};
		m_isCaptured = true;
	}
}
