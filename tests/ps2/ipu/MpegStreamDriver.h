/*
 * Decodes the first picture of an elementary stream with just an IPU, a DMA controller and RAM, no
 * machine around them. The constructor parses the headers, wires the channels and loads the
 * control bits and matrices. Decoding then goes slice by slice: StartSlice positions the FIFO and
 * every command passes through Run, which waits for it to end. DecodeBlocks and DecodeIntra share
 * the output area, but each clears it first and returns a copy, so they can be called in either
 * order.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include "mips/MIPSCpu.h"
#include "ps2/ee/DMAC.h"
#include "ps2/ipu/IPU.h"

namespace TestSupport
{
	// The EE library's part in playing an intra-coded MPEG-1 or MPEG-2
	// elementary stream through the IPU: the headers are parsed here, the
	// slices go to the unit through channel 4 and each macroblock is
	// decoded by VDEC, FDEC and BDEC (or a whole slice by IDEC) into EE RAM
	// through channel 3.
	class CMpegStreamDriver
	{
	public:
		enum : uint32_t
		{
			// The stream, and the matrices placed after it, have the 7 MiB up to OUTPUT_ADDRESS.
			STREAM_ADDRESS = 0x00100000,
			OUTPUT_ADDRESS = 0x00800000,
			// 384 samples of 2 bytes against 256 pixels of 4 bytes.
			BDEC_BYTES = 768,
			IDEC_BYTES = 1024,
		};

		struct PICTURE
		{
			uint32_t width = 0;
			uint32_t height = 0;
			// Stays true unless a sequence extension turns up, which MPEG-1 streams don't have.
			// The other defaults likewise describe a stream without extensions.
			bool mpeg1 = true;
			uint32_t intraDcPrecision = 0;
			bool qScaleType = false;
			bool intraVlcFormat = false;
			bool alternateScan = false;
			bool framePredFrameDct = true;
			bool progressiveSequence = true;
			// In zigzag order, as the stream sends them.
			uint8_t intraMatrix[64];
			uint8_t nonIntraMatrix[64];
			// Offsets of the first picture's slice start codes.
			std::vector<uint32_t> slices;

			uint32_t MacroblockWidth() const
			{
				return (width + 15) / 16;
			}
			// An interlaced sequence codes whole field pairs of macroblock rows.
			uint32_t MacroblockHeight() const
			{
				// A height of 240 gives 15 rows when progressive, but 2 x 8 = 16 when interlaced.
				return progressiveSequence ? (height + 15) / 16 : 2 * ((height + 31) / 32);
			}
			uint32_t MacroblockCount() const
			{
				return MacroblockWidth() * MacroblockHeight();
			}
		};

		static std::vector<uint8_t> ReadFile(const std::string& path)
		{
			std::vector<uint8_t> contents;
			FILE* file = fopen(path.c_str(), "rb");
			if(file == nullptr)
			{
				throw std::runtime_error("can't open " + path);
			}
			uint8_t buffer[4096];
			size_t count = 0;
			while((count = fread(buffer, 1, sizeof(buffer), file)) != 0)
			{
				contents.insert(contents.end(), buffer, buffer + count);
			}
			fclose(file);
			return contents;
		}

		explicit CMpegStreamDriver(const std::vector<uint8_t>& stream)
		    : m_stream(stream)
		    , m_ram(CDMAC::EE_RAM_SIZE, 0)
		    , m_spr(CDMAC::SPR_SIZE, 0)
		    , m_ee(std::make_unique<CMIPSCpu>())
		    , m_dmac(m_ram.data(), m_spr.data(), *m_ee)
		    , m_ipu(std::make_unique<CIPU>())
		{
			// Throws on a stream that can't be played, before anything is copied or wired.
			m_picture = Parse(stream);
			memcpy(m_ram.data() + STREAM_ADDRESS, stream.data(), stream.size());
			m_dmac.GetChannel(4).receiver = [this](uint32_t address, uint32_t count, uint32_t, bool tag)
			{ return m_ipu->ReceiveDma(address, count, tag, m_ram.data()); };
			m_ipu->SetOutputSink([this](const void* data, uint32_t count)
			                     { return m_dmac.ReceiveFromIpu(data, count); });
			// Must come last: it needs the parsed picture, and the SETIQ data already travels
			// through channel 4's receiver.
			SetUpUnit();
		}

		~CMpegStreamDriver()
		{
			// The unit's sink refers to m_dmac, so the unit goes first.
			m_ipu.reset();
		}

		const PICTURE& GetPicture() const
		{
			return m_picture;
		}

		CIPU& GetIpu()
		{
			return *m_ipu;
		}

		CDMAC& GetDmac()
		{
			return m_dmac;
		}

		// Every macroblock of the first picture by BDEC: 384 16-bit samples
		// each (16 x 16 Y, 8 x 8 Cb, 8 x 8 Cr), in macroblock order.
		std::vector<int16_t> DecodeBlocks()
		{
			uint32_t count = m_picture.MacroblockCount();
			// A macroblock that no slice covers then reads as zeros, not as the remains of an
			// earlier decode.
			memset(m_ram.data() + OUTPUT_ADDRESS, 0, count * BDEC_BYTES);
			for(uint32_t slice : m_picture.slices)
			{
				DecodeSliceBlocks(slice);
			}
			std::vector<int16_t> samples(count * 384);
			memcpy(samples.data(), m_ram.data() + OUTPUT_ADDRESS, count * BDEC_BYTES);
			return samples;
		}

		// Every macroblock by IDEC, a slice per command: 256 RGB32 words each.
		std::vector<uint32_t> DecodeIntra()
		{
			uint32_t count = m_picture.MacroblockCount();
			memset(m_ram.data() + OUTPUT_ADDRESS, 0, count * IDEC_BYTES);
			for(uint32_t slice : m_picture.slices)
			{
				DecodeSliceIntra(slice);
			}
			std::vector<uint32_t> pixels(count * 256);
			memcpy(pixels.data(), m_ram.data() + OUTPUT_ADDRESS, count * IDEC_BYTES);
			return pixels;
		}

		// The zigzag scan walked along the anti-diagonals: scan index to
		// raster position.
		static std::vector<int> ZigzagOrder()
		{
			std::vector<int> order;
			for(int diagonal = 0; diagonal < 15; diagonal++)
			{
				for(int step = 0; step <= diagonal; step++)
				{
					// Diagonal 1 gives raster 1, 8 and diagonal 2 gives 16, 9, 2.
					int row = (diagonal % 2 == 0) ? diagonal - step : step;
					int column = diagonal - row;
					// Diagonals after the eighth run past the block's edges; the positions outside
					// are dropped.
					if(row < 8 && column < 8)
					{
						order.push_back(row * 8 + column);
					}
				}
			}
			return order;
		}

	private:
		// Reads bits from the most significant end of each byte. It keeps a reference, so the
		// bytes must outlive it, and past their end it delivers zeros.
		class CBitReader
		{
		public:
			CBitReader(const std::vector<uint8_t>& bytes, size_t offset)
			    : m_bytes(bytes)
			    , m_position(offset * 8)
			{
			}
			// The result holds the last 32 bits read; longer counts serve only to skip.
			uint32_t Get(uint32_t count)
			{
				uint32_t value = 0;
				for(uint32_t i = 0; i < count; i++, m_position++)
				{
					size_t byte = m_position / 8;
					uint32_t bit = (byte < m_bytes.size()) ? (m_bytes[byte] >> (7 - m_position % 8)) & 1 : 0;
					value = (value << 1) | bit;
				}
				return value;
			}

		private:
			const std::vector<uint8_t>& m_bytes;
			size_t m_position;
		};

		// Looks for start codes (00 00 01 and a code byte) at every byte offset. The defaults are
		// set first and the headers overwrite them as they appear.
		static PICTURE Parse(const std::vector<uint8_t>& stream)
		{
			// ISO/IEC 13818-2's default intra matrix, rows of the block.
			static const uint8_t defaultIntra[64] = {
			    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
			    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
			    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
			};
			PICTURE picture;
			std::vector<int> zigzag = ZigzagOrder();
			for(int i = 0; i < 64; i++)
			{
				picture.intraMatrix[i] = defaultIntra[zigzag[i]];
				picture.nonIntraMatrix[i] = 16;
			}
			uint32_t pictures = 0;
			for(size_t i = 0; i + 4 <= stream.size(); i++)
			{
				if(stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1)
				{
					continue;
				}
				uint8_t code = stream[i + 3];
				CBitReader bits(stream, i + 4);
				if(code == 0xB3)
				{
					picture.width = bits.Get(12);
					picture.height = bits.Get(12);
					// Skips 38 bits, from the aspect ratio to the constrained parameters flag, to
					// reach the matrix flags.
					bits.Get(4 + 4 + 18 + 1 + 10 + 1);
					if(bits.Get(1))
					{
						for(uint8_t& entry : picture.intraMatrix)
						{
							// Stored in the order received, the order SETIQ takes them in, so only
							// the default matrix needed reordering.
							entry = static_cast<uint8_t>(bits.Get(8));
						}
					}
					if(bits.Get(1))
					{
						for(uint8_t& entry : picture.nonIntraMatrix)
						{
							entry = static_cast<uint8_t>(bits.Get(8));
						}
					}
				}
				else if(code == 0xB5)
				{
					// The identifier picks the kind of extension: 1 sequence, 8 picture coding, 3
					// quantiser matrices.
					uint32_t id = bits.Get(4);
					if(id == 1)
					{
						picture.mpeg1 = false;
						bits.Get(8);
						picture.progressiveSequence = bits.Get(1) != 0;
					}
					else if(id == 8)
					{
						bits.Get(16);
						picture.intraDcPrecision = bits.Get(2);
						bits.Get(2 + 1);
						picture.framePredFrameDct = bits.Get(1) != 0;
						bits.Get(1);
						picture.qScaleType = bits.Get(1) != 0;
						picture.intraVlcFormat = bits.Get(1) != 0;
						picture.alternateScan = bits.Get(1) != 0;
					}
					else if(id == 3)
					{
						if(bits.Get(1))
						{
							for(uint8_t& entry : picture.intraMatrix)
							{
								entry = static_cast<uint8_t>(bits.Get(8));
							}
						}
						if(bits.Get(1))
						{
							for(uint8_t& entry : picture.nonIntraMatrix)
							{
								entry = static_cast<uint8_t>(bits.Get(8));
							}
						}
					}
				}
				else if(code == 0x00)
				{
					// A second picture header ends the scan, so its slices and any later matrices
					// have no effect.
					if(++pictures > 1)
					{
						break;
					}
					bits.Get(10);
					if(bits.Get(3) != 1)
					{
						throw std::runtime_error("not an I picture");
					}
				}
				else if(code >= 0x01 && code <= 0xAF && pictures == 1)
				{
					picture.slices.push_back(static_cast<uint32_t>(i));
				}
			}
			if(picture.width == 0 || picture.slices.empty())
			{
				throw std::runtime_error("not an intra stream");
			}
			return picture;
		}

		void SetUpUnit()
		{
			// Picture type 1 makes VDEC use the I-picture table for macroblock types.
			uint32_t ctrl = (m_picture.intraDcPrecision << CIPU::CTRL_IDP_SHIFT) | (1 << CIPU::CTRL_PCT_SHIFT);
			ctrl |= m_picture.alternateScan ? static_cast<uint32_t>(CIPU::CTRL_AS) : 0;
			ctrl |= m_picture.intraVlcFormat ? static_cast<uint32_t>(CIPU::CTRL_IVF) : 0;
			ctrl |= m_picture.qScaleType ? static_cast<uint32_t>(CIPU::CTRL_QST) : 0;
			ctrl |= m_picture.mpeg1 ? static_cast<uint32_t>(CIPU::CTRL_MP1) : 0;
			m_ipu->SetRegister(CIPU::IPU_CTRL, ctrl);
			// The matrices through SETIQ, from RAM beyond the stream.
			uint32_t matrices = STREAM_ADDRESS + ((static_cast<uint32_t>(m_stream.size()) + 0x10F) & ~0xFU);
			// The address is aligned to a quadword and leaves at least 256 bytes after the stream
			// (1000 bytes put it at offset 1264), so the zeros StartSlice feeds never run into the
			// matrices.
			memcpy(m_ram.data() + matrices, m_picture.intraMatrix, 64);
			memcpy(m_ram.data() + matrices + 64, m_picture.nonIntraMatrix, 64);
			Run(CIPU::CMD_BCLR << 28);
			Feed(matrices, 8);
			// The commands must follow the order of the bytes in RAM: the first 64 load the intra
			// matrix, and bit 27 sends the next 64 to the non-intra one.
			Run(CIPU::CMD_SETIQ << 28);
			Run((CIPU::CMD_SETIQ << 28) | (1 << 27));
		}

		void Feed(uint32_t address, uint32_t quadwords)
		{
			// The channel may still be running with the rest of an earlier slice, so it is stopped
			// before its address and count change.
			m_dmac.SetRegister(0x1000B400, 0);
			m_dmac.SetRegister(0x1000B410, address);
			m_dmac.SetRegister(0x1000B420, quadwords);
			m_dmac.SetRegister(0x1000B400, 0x100);
		}

		void Output(uint32_t address, uint32_t quadwords)
		{
			m_dmac.SetRegister(0x1000B010, address);
			m_dmac.SetRegister(0x1000B020, quadwords);
			m_dmac.SetRegister(0x1000B000, 0x100);
		}

		// The command, with channel 4 resumed as the emulation loop would
		// until the unit is idle.
		uint32_t Run(uint32_t command)
		{
			m_ipu->SetRegister(CIPU::IPU_CMD, command);
			// Ends only when the unit goes idle, so whoever calls must have fed enough bits for
			// the command.
			while(m_ipu->GetRegister(CIPU::IPU_CTRL) & CIPU::CTRL_BUSY)
			{
				// The FIFO is much smaller than a slice, so the channel has to be resumed as the
				// unit drains it.
				m_dmac.GetChannel(4).Execute();
				std::this_thread::yield();
			}
			// Callers use this after VDEC and FDEC, which leave their result in the register.
			return m_ipu->GetRegister(CIPU::IPU_CMD);
		}

		// Empties the FIFO and points it at the slice's start code; returns
		// the slice's first macroblock address less one and its scale.
		void StartSlice(uint32_t offset, uint32_t& address, uint32_t& qsc)
		{
			// Stopped before BCLR, as Run resumes channel 4 and could otherwise refill the FIFO
			// with old data.
			m_dmac.SetRegister(0x1000B400, 0);
			uint32_t aligned = offset & ~15U;
			// DMA moves whole quadwords, so the bytes before the start code are skipped by bit
			// position: offset 0x123 is fed from 0x120 with a position of 24.
			Run((CIPU::CMD_BCLR << 28) | ((offset - aligned) * 8));
			uint32_t left = static_cast<uint32_t>(m_stream.size()) - aligned;
			// The zeros after the stream let the last peeks complete.
			Feed(STREAM_ADDRESS + aligned, std::min<uint32_t>((left + 15) / 16 + 4, 0xFFFF));
			uint32_t row = m_stream[offset + 3] - 1;
			// In row 0 this wraps to 0xFFFFFFFF, and a first increment of 1 brings it back to 0.
			address = row * m_picture.MacroblockWidth() - 1;
			// Past the start code: quantiser_scale_code, extra_bit_slice.
			uint32_t header = Run((CIPU::CMD_FDEC << 28) | 32);
			// The scale is the top five bits and the extra bit follows. They are only peeked at,
			// so the caller's next command must skip these 6 bits.
			qsc = header >> 27;
			if(header & (1 << 26))
			{
				throw std::runtime_error("extra slice information");
			}
		}

		// The address increment, escapes and MPEG-1 stuffing included.
		uint32_t DecodeAddressIncrement(uint32_t fb)
		{
			uint32_t increment = 0;
			while(true)
			{
				uint32_t value = Run((CIPU::CMD_VDEC << 28) | fb) & 0xFFFF;
				// The skip belongs to the first VDEC alone; repeated, it would swallow bits of the
				// next code.
				fb = 0;
				// 35 is the escape, worth 33, and 34 is stuffing, worth nothing. An escape
				// followed by 2 returns 35.
				if(value == 35)
				{
					increment += 33;
				}
				else if(value != 34)
				{
					return increment + value;
				}
			}
		}

		void DecodeSliceBlocks(uint32_t offset)
		{
			uint32_t address = 0;
			uint32_t qsc = 0;
			StartSlice(offset, address, qsc);
			// Counts the bits already peeked at but not consumed, which the next command skips. It
			// starts with the slice header's 6.
			uint32_t fb = 6;
			bool first = true;
			while(true)
			{
				address += DecodeAddressIncrement(fb);
				fb = 0;
				uint32_t type = Run((CIPU::CMD_VDEC << 28) | (1 << 26));
				if((type & 1) == 0)
				{
					throw std::runtime_error("not an intra macroblock");
				}
				// dct_type when the picture allows field DCT, then the
				// quantiser scale of a quant macroblock.
				bool dctType = !m_picture.framePredFrameDct;
				bool quant = (type & 0x10) != 0;
				if(dctType || quant)
				{
					uint32_t bits = Run(CIPU::CMD_FDEC << 28);
					if(dctType)
					{
						if(bits >> 31)
						{
							throw std::runtime_error("field DCT");
						}
						// Moves the scale code to the top, where it is read the same way with or
						// without dct_type.
						bits <<= 1;
						fb++;
					}
					if(quant)
					{
						// The new scale stays in force for the following macroblocks until another
						// one replaces it.
						qsc = bits >> 27;
						fb += 5;
					}
				}
				// Tested before the address is turned into a place in RAM for channel 3.
				if(address >= m_picture.MacroblockCount())
				{
					throw std::runtime_error("macroblock address out of the picture");
				}
				Output(OUTPUT_ADDRESS + address * BDEC_BYTES, BDEC_BYTES / 16);
				// Bit 27 marks an intra macroblock. Bit 26 resets the DC predictors, which is
				// right only at the start of a slice.
				Run((CIPU::CMD_BDEC << 28) | (1 << 27) | (first ? (1 << 26) : 0) | (qsc << 16) | fb);
				fb = 0;
				first = false;
				// Peeks at the next 23 bits: all zero, they can't begin another macroblock and so
				// end the slice.
				if((Run(CIPU::CMD_FDEC << 28) >> 9) == 0)
				{
					break;
				}
			}
		}

		void DecodeSliceIntra(uint32_t offset)
		{
			uint32_t address = 0;
			uint32_t qsc = 0;
			StartSlice(offset, address, qsc);
			address += DecodeAddressIncrement(6);
			uint32_t left = m_picture.MacroblockCount() - address;
			// The slice's length isn't known beforehand, so the channel gets room for the rest of
			// the picture. The limit of 0xFFC0 quadwords is 1023 whole macroblocks.
			Output(OUTPUT_ADDRESS + address * IDEC_BYTES, std::min<uint32_t>(left * 64, 0xFFC0));
			// Bit 24 tells IDEC that each macroblock carries a dct_type bit to read.
			uint32_t dctTypeDecoded = m_picture.framePredFrameDct ? 0 : (1 << 24);
			Run((CIPU::CMD_IDEC << 28) | dctTypeDecoded | (qsc << 16));
		}

		std::vector<uint8_t> m_stream;
		// m_dmac is built on pointers into m_ram and m_spr and on *m_ee, so these must be declared
		// before it and the vectors must not be resized.
		std::vector<uint8_t> m_ram;
		std::vector<uint8_t> m_spr;
		std::unique_ptr<CMIPSCpu> m_ee;
		CDMAC m_dmac;
		std::unique_ptr<CIPU> m_ipu;
		PICTURE m_picture;
	};
}
