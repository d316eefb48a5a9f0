// The disassembly's page painted whole, as every repaint does, at the size
// the 1600x1200 layout gives the disassembly window (1094 x 725), for the
// EE and VU1 contexts: milliseconds per page under Wine.
#include <windows.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "framework/win32/MDIClient.h"
#include "framework/win32/MDIFrame.h"
#include "mips/MIPSAnalysis.h"
#include "mips/MIPSCpu.h"
#include "ps2/PS2VM.h"
#include "ui_win32/debugger/DisAsm.h"
#include "ui_win32/debugger/DisAsmWnd.h"

namespace
{
	// The top-level window whose MDI client becomes the parent of each disassembly window. The
	// class has to be registered before Create looks it up by the same name, and the client comes
	// last because it needs the finished frame as its parent.
	class CBenchFrame : public Framework::Win32::CMDIFrame
	{
	public:
		CBenchFrame()
		{
			const wchar_t* name = L"DisAsmBenchFrame";
			WNDCLASSEXW windowClass;
			FillWindowClass(windowClass, name);
			RegisterClassExW(&windowClass);
			Create(0, name, L"disasm bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
			       Framework::Win32::CRect(0, 0, 1600, 1200), nullptr);
			CreateClient();
		}
		~CBenchFrame() override
		{
			Destroy();
		}
	};

	// Handles what is already queued and returns instead of waiting for more, so it can run ahead
	// of a measurement without blocking it.
	void Pump()
	{
		MSG message;
		while(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
		{
			TranslateMessage(&message);
			DispatchMessageW(&message);
		}
	}

	void SetWord(uint8_t* memory, uint32_t offset, uint32_t word)
	{
		memcpy(memory + offset, &word, 4);
	}

	// EE code as compilers leave it: prologues, calls, loads and stores,
	// branches; a function tag every 32 words, a comment every 8, a
	// subroutine per 32 words for the brackets.
	void FillEeCode(CPS2VM& machine, uint32_t start)
	{
		const uint32_t pattern[] = {0x27BDFFE0, 0xFFBF0010, 0x3C048080, 0x348400FF, 0x0C040010, 0x00000000,
		                            0x8C850004, 0x10A00003, 0x24A5FFFF, 0xAC850004, 0x00A42021, 0x0080102D,
		                            0xDFBF0010, 0x03E00008, 0x27BD0020, 0x00000000};
		CMIPSCpu& cpu = machine.GetEeContext();
		// 4096 bytes in all: the 16-word pattern runs 64 times, so each 32-word function holds it
		// twice.
		for(uint32_t i = 0; i < 1024; i++)
		{
			const uint32_t address = start + 4 * i;
			SetWord(machine.GetRam(), address, pattern[i % 16]);
			if(i % 32 == 0)
			{
				char name[32];
				snprintf(name, sizeof(name), "Function%u", i / 32);
				cpu.functions.InsertTag(address, name);
				// The range ends on the function's last word, 31 * 4 = 124 bytes in. Word 14 is
				// where the pattern gives back the 32 bytes of stack that word 0 takes.
				cpu.analysis->InsertSubroutine(address, address + 31 * 4, address, address + 14 * 4, 32, 16);
			}
			else if(i % 8 == 0)
			{
				// Words 8, 16 and 24 of a function get a comment; word 0 has gone to the function
				// tag.
				cpu.comments.InsertTag(address, "keeps the count in A1");
			}
		}
		// The pattern's call word 0x0C040010 leads here: 0x040010 * 4 = 0x00100040. With a start
		// of 0x00100000 this is word 16, which gets no function tag in the loop.
		cpu.functions.InsertTag(0x00100040, "Target");
		// The breakpoint goes on word 3 and the program counter on word 5, so both marks are near
		// the top of the page and on different lines.
		cpu.ToggleBreakpoint(start + 12);
		cpu.state.pc = start + 20;
	}

	void FillVu1Code(CPS2VM& machine)
	{
		const uint32_t pairs[][2] = {
		    {0x01E11005, 0x01E30868}, {0x10010005, 0x01E0291C}, {0x3F800000, 0x8020291E}, {0x03E32002, 0x000002FF}};
		for(uint32_t i = 0; i < 512; i++)
		{
			// A pair takes 8 bytes, its first word at the lower address; 512 pairs fill 4096
			// bytes.
			SetWord(machine.GetMicroMem1(), 8 * i, pairs[i % 4][0]);
			SetWord(machine.GetMicroMem1(), 8 * i + 4, pairs[i % 4][1]);
		}
		// A byte offset: 0x20 / 8 is pair 4, the line where main's selection starts as well.
		machine.GetVu1Context().state.pc = 0x20;
	}

	// The page as a 24-bit BMP file, to look at what was timed.
	void SavePage(HDC dc, HBITMAP bitmap, int width, int height, const char* path)
	{
		BITMAPINFO info = {};
		info.bmiHeader.biSize = sizeof(info.bmiHeader);
		info.bmiHeader.biWidth = width;
		// A positive height asks for the rows bottom-up, which is also the order a BMP file with a
		// positive height stores them in.
		info.bmiHeader.biHeight = height;
		info.bmiHeader.biPlanes = 1;
		info.bmiHeader.biBitCount = 24;
		info.bmiHeader.biCompression = BI_RGB;
		// BMP rows are padded to a multiple of four bytes: a width of 1094 gives 3282 bytes of
		// pixels and a stride of 3284.
		const int stride = (width * 3 + 3) & ~3;
		std::vector<uint8_t> pixels(stride * height);
		// GetDIBits needs a bitmap that is not selected into a device context, so the caller puts
		// the old one back first.
		GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
		BITMAPFILEHEADER header = {};
		header.bfType = 0x4D42;
		header.bfOffBits = sizeof(header) + sizeof(info.bmiHeader);
		header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
		// A path that can't be opened just leaves no picture; the timing is reported all the same.
		if(FILE* file = fopen(path, "wb"))
		{
			fwrite(&header, sizeof(header), 1, file);
			fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, file);
			fwrite(pixels.data(), 1, pixels.size(), file);
			fclose(file);
		}
	}

	// Paints into a bitmap of the client area's size, so no window update or clipping enters the
	// time. The duration must be above zero, since the result is divided by the pages painted.
	double PaintMilliseconds(CDisAsm& disAsm, double seconds, const char* dumpPath)
	{
		const Framework::Win32::CRect client = disAsm.GetClientRect();
		HDC windowDc = GetDC(disAsm);
		HDC dc = CreateCompatibleDC(windowDc);
		// Made from the window's context: a new memory context holds a monochrome bitmap, and a
		// bitmap compatible with that would be monochrome too.
		HBITMAP bitmap = CreateCompatibleBitmap(windowDc, client.Width(), client.Height());
		HGDIOBJ old = SelectObject(dc, bitmap);
		// Warm up: fonts, glyph caches.
		for(int i = 0; i < 10; i++)
		{
			disAsm.Paint(dc);
		}
		// Empties GDI's batch before the clock starts, so that no warm-up drawing is charged to
		// the first timed page.
		GdiFlush();
		int pages = 0;
		const auto start = std::chrono::steady_clock::now();
		const auto end = start + std::chrono::duration<double>(seconds);
		auto now = start;
		while(now < end)
		{
			disAsm.Paint(dc);
			// GDI may hold drawing calls back in a batch; flushing after each page puts their cost
			// inside the measured time.
			GdiFlush();
			pages++;
			// Read after a finished page and used again for the result, so the time covers whole
			// pages even when the last one overruns the end.
			now = std::chrono::steady_clock::now();
		}
		if(dumpPath)
		{
			SelectObject(dc, old);
			SavePage(dc, bitmap, client.Width(), client.Height(), dumpPath);
		}
		else
		{
			SelectObject(dc, old);
		}
		DeleteObject(bitmap);
		DeleteDC(dc);
		ReleaseDC(disAsm, windowDc);
		return std::chrono::duration<double, std::milli>(now - start).count() / pages;
	}
}

int main(int argc, char** argv)
{
	const double seconds = argc > 1 ? atof(argv[1]) : 3.0;
	auto machine = std::make_unique<CPS2VM>();
	machine->CreateVM();
	machine->RunPass();
	FillEeCode(*machine, 0x00100000);
	FillVu1Code(*machine);

	CBenchFrame frame;
	struct VIEW
	{
		const char* name;
		CMIPSCpu* context;
		uint32_t address;
	};
	const VIEW views[] = {
	    {"EE", &machine->GetEeContext(), 0x00100000},
	    {"VU1", &machine->GetVu1Context(), 0},
	};
	for(const auto& view : views)
	{
		CDisAsmWnd window(*frame.GetClient(), *machine, view.context);
		// Where Layout (1600x1200) puts the disassembly window.
		SetWindowPos(window, nullptr, 0, 0, 1094, 725, SWP_NOZORDER);
		// Handles the messages left by creating and sizing the window before its client area is
		// read and timed.
		Pump();
		CDisAsm& disAsm = *window.GetDisAsm();
		disAsm.SetAddress(view.address);
		// Bytes 0x20 to 0x30 are words 8 to 12 of the EE code, clear of its breakpoint and program
		// counter, and pairs 4 to 6 of the VU1 code.
		disAsm.SetSelection(view.address + 0x20, view.address + 0x30);
		const Framework::Win32::CRect client = disAsm.GetClientRect();
		// A second argument names a folder for the painted pages.
		std::string dumpPath;
		if(argc > 2)
		{
			dumpPath = std::string(argv[2]) + "/disasm_" + view.name + ".bmp";
		}
		const double milliseconds = PaintMilliseconds(disAsm, seconds, argc > 2 ? dumpPath.c_str() : nullptr);
		printf("CDisAsm::Paint %s, %d x %d (%u lines): %.3f ms per page\n", view.name, client.Width(), client.Height(),
		       disAsm.GetGeometry().GetLineCount(), milliseconds);
	}
	machine->Destroy();
	return 0;
}
