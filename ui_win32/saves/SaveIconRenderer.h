#pragma once

#include <cstdint>
#include <memory>
#include "ui_win32/saves/Icon.h"

// One save icon as an OpenGL texture and a triangle list, drawn in the
// current context. Made, used and destroyed on the thread whose context is
// current.
class CSaveIconRenderer
{
public:
	explicit CSaveIconRenderer(std::unique_ptr<CIcon> icon);
	~CSaveIconRenderer();

	CSaveIconRenderer(const CSaveIconRenderer&) = delete;
	CSaveIconRenderer& operator=(const CSaveIconRenderer&) = delete;

	// With the current matrices: the first frame's shape (shape 0 when it
	// names none); nothing for an icon without shapes.
	void Render() const;

	const CIcon& GetIcon() const;
	unsigned int GetTexture() const;

	// A 1-5-5-5 texel as the bytes R, G, B, A (R in bits 0-7).
	static uint32_t ConvertTexel(uint16_t texel);

private:
	void LoadTexture();

	std::unique_ptr<CIcon> m_icon;
	unsigned int m_texture = 0;
};
