#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include "framework/Config.h"
#include "framework/DependantSingleton.h"
#include "ps2/AppConfig.h"
#include "iop/ControllerInfo.h"
#include "ui_win32/DirectInputEventSource.h"
#include "ui_win32/Guid.h"

// The binding of every pad input to a DirectInput object, kept in the
// preferences as "input.<button>.bindingtype" and the binding's own keys.
// The program's instance works on the application's store; bindings change
// only while the machine is paused, so the pad handler reads them unlocked.
class CInputConfig : public CDependantSingleton<CInputConfig, CAppConfig>
{
public:
	typedef PS2::CControllerInfo::BUTTON BUTTON;
	// (button, value) of an event that reached a binding.
	typedef std::function<void(BUTTON, uint32_t)> InputEventHandler;

	// One DirectInput object: its device and its data offset (the DIK code
	// of a key, the offset into the joystick's state record otherwise).
	struct BINDINGINFO
	{
		GUID device;
		uint32_t id;
	};

	class CBinding
	{
	public:
		virtual ~CBinding() = default;

		// Stored as "input.<button>.bindingtype".
		virtual int32_t GetBindingType() const = 0;
		// Calls the handler with (button, value) when the event is this
		// binding's object.
		virtual void ProcessEvent(const GUID& device, uint32_t offset, uint32_t value, BUTTON button,
		                          const InputEventHandler& handler) const = 0;
		// prefix is "input.<button>".
		virtual void Save(Framework::CConfig& config, const std::string& prefix) const = 0;
		virtual void Load(Framework::CConfig& config, const std::string& prefix) = 0;
		// Empty when the source can't name the device or the object.
		virtual std::wstring GetDescription(DirectInput::CEventSource& source) const = 0;
	};

	class CSimpleBinding : public CBinding, public BINDINGINFO
	{
	public:
		enum
		{
			BINDING_TYPE = 1,
		};

		CSimpleBinding();
		explicit CSimpleBinding(const BINDINGINFO& info);

		// "<prefix>.simplebinding.device" (the all-zero GUID's text) and
		// "<prefix>.simplebinding.id" (0).
		static void RegisterPreferences(Framework::CConfig& config, const std::string& prefix);

		int32_t GetBindingType() const override;
		void ProcessEvent(const GUID& device, uint32_t offset, uint32_t value, BUTTON button,
		                  const InputEventHandler& handler) const override;
		void Save(Framework::CConfig& config, const std::string& prefix) const override;
		// Throws when the device text isn't a GUID's.
		void Load(Framework::CConfig& config, const std::string& prefix) override;
		std::wstring GetDescription(DirectInput::CEventSource& source) const override;
	};

	typedef std::shared_ptr<CBinding> BindingPtr;
	// The bindings of all 18 buttons, unbound ones included. A binding never
	// changes once made, so sharing them keeps the snapshot exact.
	typedef std::array<BindingPtr, PS2::CControllerInfo::MAX_BUTTONS> BindingSnapshot;

	// Registers the 54 preferences (a value loaded from the file wins), then
	// loads the bindings.
	explicit CInputConfig(Framework::CConfig& config);

	CInputConfig(const CInputConfig&) = delete;
	CInputConfig& operator=(const CInputConfig&) = delete;

	// Binding type 0 keeps the binding in memory, 1 loads a simple binding,
	// anything else, or a simple binding that doesn't read, unbinds.
	void Load();
	// Writes the bound buttons' preferences; unbound buttons aren't written.
	void Save();

	// Throws std::out_of_range for a button above 17, changing nothing.
	// The preferences are written only by Save.
	void SetBinding(BUTTON button, const BINDINGINFO& info);
	// Null when the button is unbound (or out of range).
	const CBinding* GetBinding(BUTTON button) const;

	// For a dialog that edits the bindings and may be cancelled: what it
	// found, and putting that back. The preferences are left alone.
	BindingSnapshot TakeSnapshot() const;
	void RestoreSnapshot(const BindingSnapshot& snapshot);

	// Offers the event to every bound button, 0 to 17: one event may reach
	// several buttons.
	void TranslateInputEvent(const GUID& device, uint32_t offset, uint32_t value,
	                         const InputEventHandler& handler) const;
	// Empty for an unbound button.
	std::wstring GetBindingDescription(BUTTON button, DirectInput::CEventSource& source) const;

	static std::string MakePreferencePrefix(BUTTON button);

private:
	Framework::CConfig& m_config;
	BindingSnapshot m_bindings;
};
