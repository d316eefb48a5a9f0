#pragma once

#include <memory>

namespace Framework
{
	// A rectangle to fill plus the weights that say how eagerly it takes spare
	// room. Layout objects live in shared pointers: a layout keeps its children
	// alive and a window keeps the root.
	class CLayoutObject : public std::enable_shared_from_this<CLayoutObject>
	{
	public:
		CLayoutObject(unsigned int horizontalStretch = 0, unsigned int verticalStretch = 0);
		virtual ~CLayoutObject() = default;

		virtual int GetPreferredWidth() = 0;
		virtual int GetPreferredHeight() = 0;
		virtual void ApplyGeometry() = 0;

		void SetRect(int left, int top, int right, int bottom);
		void SetLeft(int left);
		void SetRight(int right);
		void SetTop(int top);
		void SetBottom(int bottom);
		int GetLeft() const;
		int GetRight() const;
		int GetTop() const;
		int GetBottom() const;

		unsigned int GetHorizontalStretch() const;
		unsigned int GetVerticalStretch() const;
		void SetHorizontalStretch(unsigned int stretch);
		void SetVerticalStretch(unsigned int stretch);

	protected:
		int m_left = 0;
		int m_right = 0;
		int m_top = 0;
		int m_bottom = 0;
		unsigned int m_horizontalStretch = 0;
		unsigned int m_verticalStretch = 0;
	};

	typedef std::shared_ptr<CLayoutObject> LayoutObjectPtr;
}
