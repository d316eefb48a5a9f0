#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include "framework/LayoutObject.h"
#include "framework/win32/Window.h"
#include "ui_win32/debugger/ELFFieldText.h"
#include "ui_win32/debugger/ELFViewModel.h"

class CELF;
class CELFFieldGrid;
class CMemoryViewPtr;

// The ELF viewer's page for one section: 9 labelled read-only fields above
// a hex view of the section's bytes.
class CELFSectionView : public Framework::Win32::CWindow
{
public:
	CELFSectionView(HWND parent, const CELF& elf, unsigned int index);
	~CELFSectionView() override;

	// The bytes the hex view shows: none for a section without bytes in the
	// file, else the section's bytes cut to the image.
	const uint8_t* GetBytes() const;
	uint32_t GetByteCount() const;
	CMemoryViewPtr* GetMemoryView() const;

protected:
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
	LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
	long OnSetFocus() override;

private:
	std::vector<ELFFIELD> SectionFields() const;
	// The fields are made when the page is first shown: a file may have
	// many sections and segments, and most pages are never looked at.
	void Build();
	void FillInformation();
	void RefreshLayout();

	const CELF& m_elf;
	unsigned int m_index = 0;
	bool m_built = false;
	std::unique_ptr<CELFFieldGrid> m_grid;
	CELFViewModel::BYTES m_bytes;
	CMemoryViewPtr* m_memoryView = nullptr;
	Framework::LayoutObjectPtr m_layout;
};
