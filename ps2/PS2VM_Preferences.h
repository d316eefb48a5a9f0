#pragma once

// The machine's preference keys; the front end reads and writes some of them.
#define PREF_PS2_HOST_DIRECTORY "ps2.host.directory"
#define PREF_PS2_MC0_DIRECTORY "ps2.mc0.directory"
#define PREF_PS2_MC1_DIRECTORY "ps2.mc1.directory"
#define PREF_PS2_FRAMESKIP "ps2.frameskip"
#define PREF_PS2_CDROM0_PATH "ps2.cdrom0.path"
