/*
 * Ties a GDI handle's life to a C++ object, which may hand the handle on but never shares it.
 */
#pragma once

#include <windows.h>
#include <utility>

namespace Framework
{
	namespace Win32
	{
		// Owns one GDI object and deletes it. Movable, not copyable.
		template <typename Handle> class CGdiObj
		{
		public:
			CGdiObj(Handle handle = nullptr)
			    : m_handle(handle)
			{
			}
			~CGdiObj()
			{
				Release();
			}
			CGdiObj(const CGdiObj&) = delete;
			CGdiObj& operator=(const CGdiObj&) = delete;
			// The source is left null, so its destructor deletes nothing.
			CGdiObj(CGdiObj&& other) noexcept
			    : m_handle(std::exchange(other.m_handle, nullptr))
			{
			}
			CGdiObj& operator=(CGdiObj&& other) noexcept
			{
				// Moving onto itself would otherwise delete the handle and end up null.
				if(this != &other)
				{
					Release();
					m_handle = std::exchange(other.m_handle, nullptr);
				}
				return *this;
			}
			CGdiObj& operator=(Handle handle)
			{
				// Assigning the handle already held must not delete it.
				if(handle != m_handle)
				{
					Release();
					m_handle = handle;
				}
				return *this;
			}
			// Lends the handle; ownership stays here.
			operator Handle() const
			{
				return m_handle;
			}
			Handle Get() const
			{
				return m_handle;
			}

		private:
			void Release()
			{
				if(m_handle)
				{
					DeleteObject(m_handle);
					m_handle = nullptr;
				}
			}

			Handle m_handle = nullptr;
		};

		typedef CGdiObj<HFONT> CFont;
	}
}
