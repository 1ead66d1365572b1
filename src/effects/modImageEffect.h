// The 98 pixel effects behind one dispatcher.
//
// ApplyEffect copies the pixels of a picture box's persistent picture into
// two byte buffers, runs one effect routine, writes the first buffer back and
// repaints the box. Both buffers have the layout of a top-down 32-bit pixel
// block: byte (c, x, y) lies at (y - 1) * 4W + (x - 1) * 4 + (c - 1), channel
// 1 blue, 2 green, 3 red; the fourth byte of a pixel is never touched.
// `WorkPixels` receives the results; `SourcePixels` keeps the pixels as read.
//
// Conventions of every routine: rows from the top, each from the left; pixels
// outside a routine's bounds keep their values; reals become integers by
// rounding halves to even; "\" truncates toward zero; a value stored into a
// channel byte keeps its low 8 bits unless the routine limits it first.
//
// Families: channels.cpp (channel and tone operations), convolution.cpp,
// dither.cpp (black-and-white and dithering), formulas.cpp (colour formulas),
// rank.cpp (random, rank and block filters); dispatcher.cpp holds the entry
// point, the buffers and the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/draw/picturebox.h"

namespace modImageEffect {

constexpr int kEffectCount = 98;

// Runs effect `effectNumber` (0 to 97) on the box's persistent picture and
// repaints the box. Any other number reads and writes the picture back
// unchanged and repaints. A box without pixels is left alone.
//
// A run-time error inside the effect routine (vb::Error, or memory running
// out for the buffers) ends the call at once: nothing is written back, the box
// is not repainted, the buffers are released, and the result is false. The
// caller's skip-on-error rule then goes on after the call.
bool ApplyEffect(toolkit::PictureBox& box, int16_t effectNumber);

// Fills the picture size and both buffers from the box's persistent picture.
// Raises vb::Error(7) when the buffers cannot be had.
void ReadBoxPixels(toolkit::PictureBox& box);
// Writes WorkPixels back into the box's picture and shrinks both buffers to
// 4 x 2 x 2 bytes.
void WriteBoxPixels(toolkit::PictureBox& box);

// The label of effect n (0 to 97) in the effect choice list, interface text
// 300: field n + 1 of it split at "|" (field 0 is the "no effect" choice);
// empty when the text has no such field.
std::string EffectLabel(int n);

// Module state, for the routines and for tests.
uint8_t* WorkPixels();
uint8_t* SourcePixels();
size_t BufferBytes();  // bytes of each buffer
int32_t PictureWidth();
int32_t PictureHeight();
// The shared table of 766 entries (indices 0 to 765).
int32_t* LevelTable();
constexpr int kLevelTableSize = 766;

// ---- Channel and tone operations (channels.cpp)
void RemoveChannel(int32_t channel);        // byte number 1 blue, 2 green, 3 red
void InvertChannel(int32_t channel);        // 0 all, or byte number 1, 2, 3
void SwapChannels(int32_t effectNumber);    // effects 8 to 12
void GrayScale();
void IncreaseColor(int32_t which);          // 1 red, 2 green, 3 blue, 4 all
void ReduceColor(int32_t which);            // 1 red, 2 green, 3 blue, 4 all
void Brightness(int16_t percent);
void Contrast(int32_t percent);
void Gamma(int32_t percent);
void AutoLevels();

// ---- Convolution filters (convolution.cpp)
void Smooth();
void Sharpen(int32_t s);
void Blur();
void BlurMore();
void EdgeEnhance(int32_t s);
void Emboss(int16_t offsetBlue, int16_t offsetGreen, int16_t offsetRed);
void EmbossRed();
void EmbossGreen();
void EmbossBlue();
void Engrave();
void EngraveDeeper();
void Woodcut();

// ---- Black-and-white and dithering (dither.cpp)
void ThresholdBW(uint32_t color);  // 0x00BBGGRR
void Charcoal();
void DitherFloydSteinberg(int32_t scale);
void DitherOrdered();
void DitherStucki(int32_t scale);
void DitherBurkes(int32_t scale);

// ---- Colour formulas (formulas.cpp)
void Freeze(float k);
void Sepia(int16_t divisor);
void Liquify();
void Yellow();
void DarkMoon();
void Decay();
void PurpleRain();
void Ghost();
void Illusion();
void Fire();
void ColorFormula(int16_t variant);
void Aquarium();
void Corrode(int16_t value);

// ---- Random, rank and block filters (rank.cpp)
void AddNoise(int32_t amplitude);
void Fog(int16_t range);
void Diffuse(int16_t size);
void MinimumFilter();
void MaximumFilter();
void Contour();
void KuwaharaFilter();
void Pixelate(int32_t blockSize);

}  // namespace modImageEffect
