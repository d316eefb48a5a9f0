#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include "framework/xml/Node.h"

namespace Framework
{
	// Named, typed preferences kept in an XML file: loaded at construction,
	// written back at destruction. A value read from the file wins over the
	// default a component declares later.
	class CConfig
	{
	public:
		enum PREFERENCE_TYPE
		{
			TYPE_INTEGER,
			TYPE_BOOLEAN,
			TYPE_STRING,
		};

		class CPreference
		{
		public:
			CPreference(const char* name, PREFERENCE_TYPE type);
			virtual ~CPreference() = default;

			CPreference(const CPreference&) = delete;
			CPreference& operator=(const CPreference&) = delete;

			// Adds Name and Type; the derived forms add Value.
			virtual void WriteAttributes(Xml::CNode* node) const;

			const char* GetName() const;
			PREFERENCE_TYPE GetType() const;

		private:
			std::string m_name;
			PREFERENCE_TYPE m_type;
		};

		// Values are read and written from several threads without the
		// store's lock, hence atomics and a lock of the string's own.
		class CPreferenceInteger : public CPreference
		{
		public:
			CPreferenceInteger(const char* name, int32_t value);
			void WriteAttributes(Xml::CNode* node) const override;
			int32_t GetValue() const;
			void SetValue(int32_t value);

		private:
			std::atomic<int32_t> m_value;
		};

		class CPreferenceBoolean : public CPreference
		{
		public:
			CPreferenceBoolean(const char* name, bool value);
			void WriteAttributes(Xml::CNode* node) const override;
			bool GetValue() const;
			void SetValue(bool value);

		private:
			std::atomic<bool> m_value;
		};

		class CPreferenceString : public CPreference
		{
		public:
			CPreferenceString(const char* name, const char* value);
			void WriteAttributes(Xml::CNode* node) const override;
			std::string GetValue() const;
			void SetValue(const char* value);

		private:
			mutable std::mutex m_mutex;
			std::string m_value;
		};

		typedef std::shared_ptr<CPreference> PreferencePtr;
		typedef std::shared_ptr<CPreferenceInteger> PreferenceIntegerPtr;
		typedef std::shared_ptr<CPreferenceBoolean> PreferenceBooleanPtr;
		typedef std::shared_ptr<CPreferenceString> PreferenceStringPtr;

		explicit CConfig(const std::filesystem::path& path);
		virtual ~CConfig();

		CConfig(const CConfig&) = delete;
		CConfig& operator=(const CConfig&) = delete;

		// Each creates the preference unless one of that name (of any type)
		// exists already.
		void DeclareIntegerPreference(const char* name, int32_t defaultValue);
		void DeclareBooleanPreference(const char* name, bool defaultValue);
		void DeclareStringPreference(const char* name, const char* defaultValue);

		PreferencePtr FindPreference(const char* name);
		// Null also when the preference exists with another type.
		PreferenceIntegerPtr FindIntegerPreference(const char* name);
		PreferenceBooleanPtr FindBooleanPreference(const char* name);
		PreferenceStringPtr FindStringPreference(const char* name);

		// Enters the preference unless its name is taken; true when entered.
		bool AddPreference(const PreferencePtr& preference);

		// base, then "." and each part, up to the first empty part.
		static std::string BuildPreferenceName(const std::string& base, const std::string& part1,
		                                       const std::string& part2 = "", const std::string& part3 = "");

		void LoadFromFile();
		// Writes a temporary file beside the real one and renames it over
		// it, so a failed save keeps the old settings. Failures are silent.
		void SaveToFile();

	private:
		typedef std::map<std::string, PreferencePtr> PreferenceMap;

		PreferenceMap m_preferences;
		std::mutex m_mutex;
		std::filesystem::path m_path;
	};
}
