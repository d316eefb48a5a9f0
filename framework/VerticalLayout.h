/*
 * Declares the vertical variant of CFlatLayout, which overrides the size and placement hooks.
 */
#pragma once

#include <memory>
#include "framework/FlatLayout.h"

namespace Framework
{
	class CVerticalLayout : public CFlatLayout
	{
	public:
		explicit CVerticalLayout(int spacing);

		/* The default spacing of 5 exists only here; direct construction must name a value. */
		static std::shared_ptr<CVerticalLayout> Create(int spacing = 5);

		int GetPreferredWidth() override;
		int GetPreferredHeight() override;

	protected:
		LAYOUTAXISITEM CreateAxisItem(const LayoutObjectPtr& object) override;
		void SetObjectRange(CLayoutObject& object, int start, int end) override;
		int GetObjectPreferredSize(CLayoutObject& object) override;
		int GetLayoutSize() override;
	};
}
