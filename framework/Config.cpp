/*
 * Keeps typed preferences in a map and carries them to and from an XML file. Construction loads
 * the file before a component can declare anything, and since AddPreference never replaces an
 * entry, the stored values win over later defaults. Lookups hand out shared pointers, through
 * which values are read and changed without the store's lock. Destruction saves the map, including
 * preferences that were loaded but never declared.
 */
#include "framework/Config.h"
#include <cstdlib>
#include <cstring>
#include <system_error>
#include "framework/MemStream.h"
#include "framework/Platform.h"
#include "framework/StdStream.h"
#include "framework/xml/FilteringNodeIterator.h"
#include "framework/xml/Parser.h"
#include "framework/xml/Utils.h"
#include "framework/xml/Writer.h"

using namespace Framework;

namespace
{
	// Indexed by PREFERENCE_TYPE, so the order must match that enum. LoadFromFile compares against
	// the same words; changing one here would make saved entries of that type unreadable.
	const char* const TYPE_NAMES[] = {"integer", "boolean", "string"};
}

CConfig::CPreference::CPreference(const char* name, PREFERENCE_TYPE type)
    : m_name(name)
    , m_type(type)
{
}

void CConfig::CPreference::WriteAttributes(Xml::CNode* node) const
{
	node->SetAttribute("Name", m_name.c_str());
	node->SetAttribute("Type", TYPE_NAMES[m_type]);
}

const char* CConfig::CPreference::GetName() const
{
	return m_name.c_str();
}

CConfig::PREFERENCE_TYPE CConfig::CPreference::GetType() const
{
	return m_type;
}

CConfig::CPreferenceInteger::CPreferenceInteger(const char* name, int32_t value)
    : CPreference(name, TYPE_INTEGER)
    , m_value(value)
{
}

void CConfig::CPreferenceInteger::WriteAttributes(Xml::CNode* node) const
{
	// The base part writes the type that LoadFromFile needs to interpret the value; an entry
	// without it is skipped on loading.
	CPreference::WriteAttributes(node);
	auto attribute = Xml::MakeIntAttribute(GetValue());
	node->SetAttribute(attribute.first.c_str(), attribute.second.c_str());
}

int32_t CConfig::CPreferenceInteger::GetValue() const
{
	return m_value;
}

void CConfig::CPreferenceInteger::SetValue(int32_t value)
{
	m_value = value;
}

CConfig::CPreferenceBoolean::CPreferenceBoolean(const char* name, bool value)
    : CPreference(name, TYPE_BOOLEAN)
    , m_value(value)
{
}

void CConfig::CPreferenceBoolean::WriteAttributes(Xml::CNode* node) const
{
	CPreference::WriteAttributes(node);
	auto attribute = Xml::MakeBoolAttribute(GetValue());
	node->SetAttribute(attribute.first.c_str(), attribute.second.c_str());
}

bool CConfig::CPreferenceBoolean::GetValue() const
{
	return m_value;
}

void CConfig::CPreferenceBoolean::SetValue(bool value)
{
	m_value = value;
}

CConfig::CPreferenceString::CPreferenceString(const char* name, const char* value)
    : CPreference(name, TYPE_STRING)
    , m_value(value)
{
}

void CConfig::CPreferenceString::WriteAttributes(Xml::CNode* node) const
{
	CPreference::WriteAttributes(node);
	// The string returned by GetValue is a temporary that lives until the end of this statement,
	// so its pointer is good for the call but no longer.
	node->SetAttribute("Value", GetValue().c_str());
}

// Returns a copy made under the lock; a reference could be read while SetValue changes the string.
std::string CConfig::CPreferenceString::GetValue() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_value;
}

void CConfig::CPreferenceString::SetValue(const char* value)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_value = value;
}

CConfig::CConfig(const std::filesystem::path& path)
    : m_path(path)
{
	LoadFromFile();
}

CConfig::~CConfig()
{
	SaveToFile();
}

void CConfig::DeclareIntegerPreference(const char* name, int32_t defaultValue)
{
	AddPreference(std::make_shared<CPreferenceInteger>(name, defaultValue));
}

void CConfig::DeclareBooleanPreference(const char* name, bool defaultValue)
{
	AddPreference(std::make_shared<CPreferenceBoolean>(name, defaultValue));
}

void CConfig::DeclareStringPreference(const char* name, const char* defaultValue)
{
	AddPreference(std::make_shared<CPreferenceString>(name, defaultValue));
}

CConfig::PreferencePtr CConfig::FindPreference(const char* name)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	auto preference = m_preferences.find(name);
	if(preference == m_preferences.end())
	{
		return PreferencePtr();
	}
	// The shared pointer keeps the preference alive after the lock is released, even beyond the
	// store itself.
	return preference->second;
}

CConfig::PreferenceIntegerPtr CConfig::FindIntegerPreference(const char* name)
{
	// The cast gives null both for a missing name and for a preference of another type.
	return std::dynamic_pointer_cast<CPreferenceInteger>(FindPreference(name));
}

CConfig::PreferenceBooleanPtr CConfig::FindBooleanPreference(const char* name)
{
	return std::dynamic_pointer_cast<CPreferenceBoolean>(FindPreference(name));
}

CConfig::PreferenceStringPtr CConfig::FindStringPreference(const char* name)
{
	return std::dynamic_pointer_cast<CPreferenceString>(FindPreference(name));
}

bool CConfig::AddPreference(const PreferencePtr& preference)
{
	// The test and the insertion are one step, so two threads declaring
	// the same name can't both enter it.
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_preferences.emplace(preference->GetName(), preference).second;
}

std::string CConfig::BuildPreferenceName(const std::string& base, const std::string& part1, const std::string& part2,
                                         const std::string& part3)
{
	std::string result = base;
	for(const std::string* part : {&part1, &part2, &part3})
	{
		// Stops rather than skips, so parts after a gap are lost: "a" with "b", "" and "c" gives
		// "a.b".
		if(part->empty())
		{
			break;
		}
		result += ".";
		result += *part;
	}
	return result;
}

// Enters what it reads through the Declare methods, so calling it again adds new names but doesn't
// refresh values already held. Of two entries with one name, the first wins.
void CConfig::LoadFromFile()
{
	std::unique_ptr<Xml::CNode> document;
	try
	{
		FILE* file = Platform::OpenFile(m_path, "rb");
		// No file, as on a first run, isn't an error: the store starts empty.
		if(file == nullptr)
		{
			return;
		}
		CStdStream stream(file);
		document.reset(Xml::CParser::Parse(stream));
	}
	catch(...)
	{
		// A file that can't be read counts as no file: the defaults apply.
		return;
	}
	if(!document)
	{
		return;
	}
	Xml::CNode* configNode = document->FindChild("Config");
	if(configNode == nullptr)
	{
		return;
	}
	for(Xml::CFilteringNodeIterator node(configNode, "Preference"); !node.IsEnd(); ++node)
	{
		const char* type = (*node)->GetAttribute("Type");
		const char* name = (*node)->GetAttribute("Name");
		// An entry lacking type, name or value is passed over by itself, and the rest still load.
		if(type == nullptr || name == nullptr)
		{
			continue;
		}
		const char* value = (*node)->GetAttribute("Value");
		if(value == nullptr)
		{
			continue;
		}
		if(strcmp(type, "integer") == 0)
		{
			// strtol clamps where atoi would overflow; long is 32 bits here.
			DeclareIntegerPreference(name, static_cast<int32_t>(strtol(value, nullptr, 10)));
		}
		else if(strcmp(type, "boolean") == 0)
		{
			// Neither "true" nor "false": skipped, so the default applies.
			if(strcmp(value, "true") == 0 || strcmp(value, "false") == 0)
			{
				bool boolValue = false;
				Xml::ReadBoolAttribute(*node, &boolValue);
				DeclareBooleanPreference(name, boolValue);
			}
		}
		else if(strcmp(type, "string") == 0)
		{
			DeclareStringPreference(name, value);
		}
	}
}

void CConfig::SaveToFile()
{
	// Appending to the full path keeps the temporary file in the same directory, so the rename
	// needn't cross file systems.
	std::filesystem::path temporaryPath = m_path;
	temporaryPath += ".tmp";
	// The destructor calls this, and an exception leaving a destructor would end the program.
	try
	{
		Xml::CNode root;
		Xml::CNode* configNode = root.AppendChild(new Xml::CNode("Config", true));
		{
			// Held while the tree is built, not during the slow file work below. String
			// preferences take their own lock inside this one, so code holding a string's lock
			// must not call into the store.
			std::lock_guard<std::mutex> lock(m_mutex);
			for(const auto& preference : m_preferences)
			{
				Xml::CNode* node = configNode->AppendChild(new Xml::CNode("Preference", true));
				preference.second->WriteAttributes(node);
			}
		}
		// The text is completed in memory first, so a failure while formatting happens before any
		// file is touched.
		CMemStream text;
		Xml::CWriter::WriteTree(text, &root);

		FILE* file = Platform::OpenFile(temporaryPath, "wb");
		if(file == nullptr)
		{
			return;
		}
		bool written = fwrite(text.GetBuffer(), 1, text.GetSize(), file) == text.GetSize();
		// The call stands before the && so that it runs even after a short write. The same order
		// on the next line makes sure the file is closed; closing can also report a late write
		// error.
		written = Platform::SyncFile(file) && written;
		written = (fclose(file) == 0) && written;
		// Renames only after write, sync and close have succeeded, so the old settings are never
		// replaced by a partial file.
		if(written && Platform::RenameReplacing(temporaryPath, m_path))
		{
			return;
		}
	}
	catch(...)
	{
	}
	// Reached after a failed write or rename, or an exception. The error_code form reports failure
	// without throwing, and a missing file isn't an error to it.
	std::error_code error;
	std::filesystem::remove(temporaryPath, error);
}
