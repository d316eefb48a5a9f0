#pragma once

// Resource and command ids of the front end; the numbers are part of the
// program's interface (tests and scripts post these commands).
// The debugger tab strip's close glyphs, light and dark.
#define IDB_TABCLOSE_LIGHT 107
#define IDB_TABCLOSE_DARK 108
#define IDI_MAIN 110
#define IDR_MAINMENU 109
// The save-icon preview's cursors: normally, and while dragging.
#define IDC_ICONVIEW_HAND_OPEN 115
#define IDC_ICONVIEW_HAND_CLOSED 116

#define ID_MAIN_FILE_LOADELF 40048
#define ID_MAIN_FILE_BOOTCDROM 40067
#define ID_MAIN_FILE_BOOTDISKIMAGE 40154
#define ID_MAIN_FILE_EXIT 40047
#define ID_MAIN_VM_PAUSE 40045
#define ID_MAIN_VM_RESET 40092
#define ID_MAIN_VM_PAUSEFOCUS 40107
#define ID_MAIN_VM_FRAMESKIP_DECREMENT 40148
#define ID_MAIN_VM_FRAMESKIP_INCREMENT 40149
#define ID_MAIN_VM_STATESLOT 40091
#define ID_MAIN_VM_SAVESTATE 40089
#define ID_MAIN_VM_LOADSTATE 40090
#define ID_MAIN_OPTIONS_RENDERER 40105
#define ID_MAIN_OPTIONS_CONTROLLER 40151
#define ID_MAIN_OPTIONS_VFSMANAGER 40065
#define ID_MAIN_OPTIONS_MCMANAGER 40130
#define ID_MAIN_HELP_SYSINFO 40058
#define ID_MAIN_HELP_ABOUT 40059

#define ID_MAIN_DEBUG_SHOW 57005
#define ID_MAIN_VM_STATESLOT_0 48879
#define ID_MAIN_VM_STATESLOT_COUNT 10

// The disassembly's PC marker and breakpoint, magenta-keyed.
#define IDB_DISASM_PC 102
#define IDB_DISASM_BREAKPOINT 103
