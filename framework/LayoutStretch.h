#pragma once

#include <memory>
#include "framework/LayoutObject.h"

namespace Framework
{
	// Takes up spare room in a row or column and places nothing.
	class CLayoutStretch : public CLayoutObject
	{
	public:
		CLayoutStretch();

		static std::shared_ptr<CLayoutStretch> Create();

		int GetPreferredWidth() override;
		int GetPreferredHeight() override;
		void ApplyGeometry() override;
	};
}
