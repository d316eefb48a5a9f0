#pragma once

#include <cstdint>
#include <vector>
#include "tests/ui_win32/saves/SaveFixtures.h"

// A 300-triangle icon over a 128 x 128 texture, as game icons have; each
// variant is a little different.
inline SaveFixtures::Bytes MakeGameLikeIcon(int variant)
{
	using namespace SaveFixtures;
	std::vector<ICON_VERTEX> vertices;
	for(int i = 0; i < 900; i++)
	{
		int16_t angle = static_cast<int16_t>((i * 37 + variant * 101) % 8192 - 4096);
		vertices.push_back({{angle, static_cast<int16_t>(-(i % 3) * 4096 - 4096), static_cast<int16_t>(i % 7 * 300)},
		                    static_cast<int16_t>(i * 13 % 4096),
		                    static_cast<int16_t>(i * 29 % 4096)});
	}
	Bytes texture;
	for(int i = 0; i < 128 * 128; i++)
	{
		Append16(texture, static_cast<uint16_t>(0x8000 | (i * 7 + variant)));
	}
	return Icon(1, 7, vertices, {{0, {}}}, texture);
}
