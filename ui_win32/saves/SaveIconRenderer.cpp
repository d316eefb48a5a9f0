/*
 * Uploads an icon's 16-bit texels once as a 32-bit texture, then draws the icon's triangles with
 * it on each Render call. The constructor does the upload, so a context must be current by then
 * and still be current when the destructor deletes the texture. Both LoadTexture and Render leave
 * texture 0 bound.
 */
#include "ui_win32/saves/SaveIconRenderer.h"
#include <GL/glew.h>
#include <vector>

// The icon must not be null, since LoadTexture reads it at once.
CSaveIconRenderer::CSaveIconRenderer(std::unique_ptr<CIcon> icon)
    : m_icon(std::move(icon))
{
	LoadTexture();
}

CSaveIconRenderer::~CSaveIconRenderer()
{
	if(m_texture != 0)
	{
		GLuint texture = m_texture;
		glDeleteTextures(1, &texture);
	}
}

const CIcon& CSaveIconRenderer::GetIcon() const
{
	return *m_icon;
}

unsigned int CSaveIconRenderer::GetTexture() const
{
	return m_texture;
}

// Each 5-bit channel moves to the top of its byte, so full intensity is 0xF8, and bit 15 makes
// alpha 0 or 0xFF: 0x801F gives 0xFF0000F8, an opaque red.
uint32_t CSaveIconRenderer::ConvertTexel(uint16_t texel)
{
	uint32_t red = (texel & 0x1F) << 3;
	uint32_t green = ((texel >> 5) & 0x1F) << 3;
	uint32_t blue = ((texel >> 10) & 0x1F) << 3;
	uint32_t alpha = (texel & 0x8000) ? 0xFF : 0;
	return red | (green << 8) | (blue << 16) | (alpha << 24);
}

void CSaveIconRenderer::LoadTexture()
{
	std::vector<uint8_t> pixels(CIcon::TEXTURE_TEXELS * 4);
	const uint16_t* texels = m_icon->GetTexture();
	for(size_t i = 0; i < CIcon::TEXTURE_TEXELS; i++)
	{
		uint32_t color = ConvertTexel(texels[i]);
		// Taking the bytes out by shifts keeps the R, G, B, A order that GL_RGBA expects on any
		// host.
		pixels[i * 4 + 0] = static_cast<uint8_t>(color);
		pixels[i * 4 + 1] = static_cast<uint8_t>(color >> 8);
		pixels[i * 4 + 2] = static_cast<uint8_t>(color >> 16);
		pixels[i * 4 + 3] = static_cast<uint8_t>(color >> 24);
	}
	GLuint texture = 0;
	glGenTextures(1, &texture);
	m_texture = texture;
	glBindTexture(GL_TEXTURE_2D, m_texture);
	// The default minifying filter needs mipmaps. Only level 0 is uploaded, so without this the
	// texture would be incomplete.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
	// Unpack settings belong to the context, so values left by other code would skew the rows.
	glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
	glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	glTexImage2D(GL_TEXTURE_2D, 0, 4, CIcon::TEXTURE_WIDTH, CIcon::TEXTURE_HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE,
	             pixels.data());
	glBindTexture(GL_TEXTURE_2D, 0);
}

void CSaveIconRenderer::Render() const
{
	const CIcon& icon = *m_icon;
	if(icon.GetShapeCount() == 0)
	{
		return;
	}
	uint32_t shape = icon.GetDrawnShape();
	glBindTexture(GL_TEXTURE_2D, m_texture);
	glBegin(GL_TRIANGLES);
	// Three consecutive vertices make one triangle; an incomplete last group isn't drawn.
	for(uint32_t vertex = 0; vertex < icon.GetVertexCount(); vertex++)
	{
		const CIcon::TEXCOORD& texCoord = icon.GetTexCoord(vertex);
		const CIcon::VERTEX& position = icon.GetPosition(shape, vertex);
		glTexCoord2f(texCoord.u, texCoord.v);
		glVertex3f(position.x, position.y, position.z);
	}
	glEnd();
	glBindTexture(GL_TEXTURE_2D, 0);
}
