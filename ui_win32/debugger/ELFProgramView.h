#pragma once

#include <memory>
#include <vector>
#include "framework/LayoutObject.h"
#include "framework/win32/Window.h"
#include "ui_win32/debugger/ELFFieldText.h"

class CELF;
class CELFFieldGrid;

// The ELF viewer's page for one program header (segment): 8 labelled
// read-only fields.
class CELFProgramView : public Framework::Win32::CWindow
{
public:
	CELFProgramView(HWND parent, const CELF& elf, unsigned int index);
	~CELFProgramView() override;

protected:
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
	LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
	std::vector<ELFFIELD> ProgramFields() const;
	// The fields are made when the page is first shown: a file may have
	// many sections and segments, and most pages are never looked at.
	void Build();
	void FillInformation();
	void RefreshLayout();

	const CELF& m_elf;
	unsigned int m_index = 0;
	bool m_built = false;
	std::unique_ptr<CELFFieldGrid> m_grid;
	Framework::LayoutObjectPtr m_layout;
};
