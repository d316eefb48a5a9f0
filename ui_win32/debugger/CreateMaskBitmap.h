#pragma once

#include <windows.h>

// Makes a magenta-keyed bitmap drawable with a transparent key: returns a
// new monochrome bitmap of the same size (the caller owns it) with 1 where
// the bitmap is magenta (255, 0, 255), and turns those pixels of the given
// bitmap black. Draw by AND-ing the mask, then OR-ing the bitmap.
HBITMAP CreateMaskBitmap(HBITMAP bitmap);
