/*
 * A row that places its objects from left to right in the order they were appended.
 */
#pragma once

#include <memory>
#include "framework/FlatLayout.h"

namespace Framework
{
	class CHorizontalLayout : public CFlatLayout
	{
	public:
		explicit CHorizontalLayout(int spacing);

		static std::shared_ptr<CHorizontalLayout> Create(int spacing = 5);

		int GetPreferredWidth() override;
		int GetPreferredHeight() override;

	protected:
		LAYOUTAXISITEM CreateAxisItem(const LayoutObjectPtr& object) override;
		/* The range is relative to the row's left edge, which is added here. */
		void SetObjectRange(CLayoutObject& object, int start, int end) override;
		int GetObjectPreferredSize(CLayoutObject& object) override;
		int GetLayoutSize() override;
	};
}
