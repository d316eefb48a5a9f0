#pragma once

#include <memory>
#include "framework/LayoutObject.h"
#include "framework/win32/Window.h"

class CELF;
class CELFFieldGrid;

// The ELF viewer's page for the file header: 13 labelled read-only fields.
class CELFHeaderView : public Framework::Win32::CWindow
{
public:
	CELFHeaderView(HWND parent, const CELF& elf);
	~CELFHeaderView() override;

protected:
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;

private:
	void FillInformation();
	void RefreshLayout();

	const CELF& m_elf;
	std::unique_ptr<CELFFieldGrid> m_grid;
	Framework::LayoutObjectPtr m_layout;
};
