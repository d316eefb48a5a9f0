/*
 * Keeps one optional binding per pad input and translates device events into pad input events
 * through them. The constructor declares the preferences for every input and then loads them, an
 * order the lookups depend on. Changes made with SetBinding or RestoreSnapshot stay in memory
 * until Save writes them to the preferences. Each simple binding pairs a device GUID with an
 * object offset, and it reads, writes, matches and describes itself.
 */
#include "ui_win32/InputConfig.h"
#include <cstring>
#include <exception>
#include <stdexcept>

namespace
{
	const char* const PREFERENCE_BASE = "input";
	const char* const PREFERENCE_BINDINGTYPE = "bindingtype";
	const char* const PREFERENCE_SIMPLEBINDING = "simplebinding";
	const char* const PREFERENCE_DEVICE = "device";
	const char* const PREFERENCE_ID = "id";

	GUID MakeZeroGuid()
	{
		GUID guid;
		memset(&guid, 0, sizeof(guid));
		return guid;
	}
}

// CSimpleBinding

CInputConfig::CSimpleBinding::CSimpleBinding()
{
	device = MakeZeroGuid();
	id = 0;
}

CInputConfig::CSimpleBinding::CSimpleBinding(const BINDINGINFO& info)
    : BINDINGINFO(info)
{
}

// The prefix keeps the inputs apart; Save and Load build the same names again to find these
// preferences.
void CInputConfig::CSimpleBinding::RegisterPreferences(Framework::CConfig& config, const std::string& prefix)
{
	config.DeclareStringPreference(
	    Framework::CConfig::BuildPreferenceName(prefix, PREFERENCE_SIMPLEBINDING, PREFERENCE_DEVICE).c_str(),
	    GuidToString(MakeZeroGuid()).c_str());
	config.DeclareIntegerPreference(
	    Framework::CConfig::BuildPreferenceName(prefix, PREFERENCE_SIMPLEBINDING, PREFERENCE_ID).c_str(), 0);
}

int32_t CInputConfig::CSimpleBinding::GetBindingType() const
{
	return BINDING_TYPE;
}

void CInputConfig::CSimpleBinding::ProcessEvent(const GUID& eventDevice, uint32_t offset, uint32_t value, BUTTON button,
                                                const InputEventHandler& handler) const
{
	// Both must match, as the same offset exists on several devices. The value is passed on
	// unscaled.
	if(offset == id && GuidEquals(eventDevice, device))
	{
		handler(button, value);
	}
}

void CInputConfig::CSimpleBinding::Save(Framework::CConfig& config, const std::string& prefix) const
{
	auto devicePreference = config.FindStringPreference(
	    Framework::CConfig::BuildPreferenceName(prefix, PREFERENCE_SIMPLEBINDING, PREFERENCE_DEVICE).c_str());
	if(devicePreference)
	{
		devicePreference->SetValue(GuidToString(device).c_str());
	}
	auto idPreference = config.FindIntegerPreference(
	    Framework::CConfig::BuildPreferenceName(prefix, PREFERENCE_SIMPLEBINDING, PREFERENCE_ID).c_str());
	if(idPreference)
	{
		// Stored as signed and cast back in Load, which keeps all 32 bits: 0xFFFFFFFF is held as
		// -1 and returns intact.
		idPreference->SetValue(static_cast<int32_t>(id));
	}
}

void CInputConfig::CSimpleBinding::Load(Framework::CConfig& config, const std::string& prefix)
{
	auto devicePreference = config.FindStringPreference(
	    Framework::CConfig::BuildPreferenceName(prefix, PREFERENCE_SIMPLEBINDING, PREFERENCE_DEVICE).c_str());
	auto idPreference = config.FindIntegerPreference(
	    Framework::CConfig::BuildPreferenceName(prefix, PREFERENCE_SIMPLEBINDING, PREFERENCE_ID).c_str());
	// ReadGuid throws on malformed text, and also when the preference is missing, because the
	// length is wrong. The caller turns that into an unbound input.
	device = ReadGuid(devicePreference ? devicePreference->GetValue() : std::string());
	id = idPreference ? static_cast<uint32_t>(idPreference->GetValue()) : 0;
}

std::wstring CInputConfig::CSimpleBinding::GetDescription(DirectInput::CEventSource& source) const
{
	std::wstring deviceName;
	std::wstring objectName;
	// Both names are needed; if the device is detached the description is empty, though the
	// binding itself remains and still matches events.
	if(!source.GetDeviceName(device, deviceName) || !source.GetObjectName(device, id, objectName))
	{
		return std::wstring();
	}
	return deviceName + L": " + objectName;
}

// CInputConfig

CInputConfig::CInputConfig(Framework::CConfig& config)
    : m_config(config)
{
	for(unsigned int i = 0; i < PS2::CControllerInfo::MAX_BUTTONS; i++)
	{
		std::string prefix = MakePreferencePrefix(static_cast<BUTTON>(i));
		m_config.DeclareIntegerPreference(
		    Framework::CConfig::BuildPreferenceName(prefix, PREFERENCE_BINDINGTYPE).c_str(), 0);
		CSimpleBinding::RegisterPreferences(m_config, prefix);
	}
	Load();
}

// Indexes the name table without a check, so the button must be below MAX_BUTTONS, as it is in the
// loops that call this.
std::string CInputConfig::MakePreferencePrefix(BUTTON button)
{
	return Framework::CConfig::BuildPreferenceName(PREFERENCE_BASE, PS2::CControllerInfo::m_buttonName[button]);
}

void CInputConfig::Load()
{
	for(unsigned int i = 0; i < PS2::CControllerInfo::MAX_BUTTONS; i++)
	{
		std::string prefix = MakePreferencePrefix(static_cast<BUTTON>(i));
		auto typePreference = m_config.FindIntegerPreference(
		    Framework::CConfig::BuildPreferenceName(prefix, PREFERENCE_BINDINGTYPE).c_str());
		int32_t bindingType = typePreference ? typePreference->GetValue() : 0;
		// Type 0 is the declared default and leaves the slot as it is, which during construction
		// means empty.
		if(bindingType == 0)
		{
			continue;
		}
		if(bindingType != CSimpleBinding::BINDING_TYPE)
		{
			// A type this code can't build leaves the input unbound, and the other inputs still
			// load.
			m_bindings[i].reset();
			continue;
		}
		auto binding = std::make_shared<CSimpleBinding>();
		try
		{
			binding->Load(m_config, prefix);
			// The slot is filled only after the load succeeded, so a half-read binding never gets
			// into it.
			m_bindings[i] = binding;
		}
		catch(const std::exception&)
		{
			// A damaged device text: better unbound than bound to a
			// device nobody chose.
			m_bindings[i].reset();
		}
	}
}

void CInputConfig::Save()
{
	for(unsigned int i = 0; i < PS2::CControllerInfo::MAX_BUTTONS; i++)
	{
		const BindingPtr& binding = m_bindings[i];
		if(!binding)
		{
			continue;
		}
		std::string prefix = MakePreferencePrefix(static_cast<BUTTON>(i));
		auto typePreference = m_config.FindIntegerPreference(
		    Framework::CConfig::BuildPreferenceName(prefix, PREFERENCE_BINDINGTYPE).c_str());
		if(typePreference)
		{
			// The type is stored beside the binding's own data because Load checks it before
			// reading the rest.
			typePreference->SetValue(binding->GetBindingType());
		}
		binding->Save(m_config, prefix);
	}
}

void CInputConfig::SetBinding(BUTTON button, const BINDINGINFO& info)
{
	if(static_cast<unsigned int>(button) >= PS2::CControllerInfo::MAX_BUTTONS)
	{
		throw std::out_of_range("Invalid button.");
	}
	// Puts a new object in the slot instead of changing the old one, so snapshots taken earlier
	// keep the previous binding.
	m_bindings[button] = std::make_shared<CSimpleBinding>(info);
}

// The pointer is borrowed: it can dangle once the slot is replaced by SetBinding, RestoreSnapshot
// or Load. Unlike SetBinding, a button out of range gives null here, the same as an unbound one.
const CInputConfig::CBinding* CInputConfig::GetBinding(BUTTON button) const
{
	if(static_cast<unsigned int>(button) >= PS2::CControllerInfo::MAX_BUTTONS)
	{
		return nullptr;
	}
	return m_bindings[button].get();
}

CInputConfig::BindingSnapshot CInputConfig::TakeSnapshot() const
{
	return m_bindings;
}

void CInputConfig::RestoreSnapshot(const BindingSnapshot& snapshot)
{
	m_bindings = snapshot;
}

void CInputConfig::TranslateInputEvent(const GUID& device, uint32_t offset, uint32_t value,
                                       const InputEventHandler& handler) const
{
	// The loop doesn't stop at a match, so one key bound to two inputs calls the handler twice, in
	// button order.
	for(unsigned int i = 0; i < PS2::CControllerInfo::MAX_BUTTONS; i++)
	{
		if(m_bindings[i])
		{
			m_bindings[i]->ProcessEvent(device, offset, value, static_cast<BUTTON>(i), handler);
		}
	}
}

std::wstring CInputConfig::GetBindingDescription(BUTTON button, DirectInput::CEventSource& source) const
{
	const CBinding* binding = GetBinding(button);
	// Empty text can mean unbound or a device that isn't attached; GetBinding tells the two apart.
	return binding ? binding->GetDescription(source) : std::wstring();
}
