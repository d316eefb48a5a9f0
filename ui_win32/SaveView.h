#pragma once

// The memory-card manager's details pane. For now its icon kinds and its
// icon preview (SaveViewIconViewWnd.h).
class CSaveView
{
public:
	// Which of a save's three icons is shown.
	enum ICONTYPE
	{
		ICON_NORMAL = 0,
		ICON_DELETING = 1,
		ICON_COPYING = 2,
	};

	class CIconViewWnd;
};
