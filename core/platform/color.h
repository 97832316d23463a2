// Colour values in the platform layout: bits 0-7 red, 8-15 green, 16-23 blue.
// A value whose top bit is set is a system colour (0xFF000000 | index) that
// ColorToRGB resolves through a table the application may replace.
#pragma once

#include <array>
#include <cstdint>

namespace lorvane {

using Color = uint32_t;

inline constexpr Color clNone = 0x1FFFFFFF;  // no colour
inline constexpr Color clDefault = 0x20000000;

inline constexpr Color clBlack = 0x000000;
inline constexpr Color clMaroon = 0x000080;
inline constexpr Color clGreen = 0x008000;
inline constexpr Color clOlive = 0x008080;
inline constexpr Color clNavy = 0x800000;
inline constexpr Color clPurple = 0x800080;
inline constexpr Color clTeal = 0x808000;
inline constexpr Color clGray = 0x808080;
inline constexpr Color clSilver = 0xC0C0C0;
inline constexpr Color clRed = 0x0000FF;
inline constexpr Color clLime = 0x00FF00;
inline constexpr Color clYellow = 0x00FFFF;
inline constexpr Color clBlue = 0xFF0000;
inline constexpr Color clFuchsia = 0xFF00FF;
inline constexpr Color clAqua = 0xFFFF00;
inline constexpr Color clWhite = 0xFFFFFF;

// System colours: 0xFF000000 plus the index into the system colour table.
inline constexpr Color clSystemColor = 0xFF000000;
inline constexpr Color clScrollBar = clSystemColor | 0;
inline constexpr Color clBackground = clSystemColor | 1;
inline constexpr Color clActiveCaption = clSystemColor | 2;
inline constexpr Color clInactiveCaption = clSystemColor | 3;
inline constexpr Color clMenu = clSystemColor | 4;
inline constexpr Color clWindow = clSystemColor | 5;
inline constexpr Color clWindowFrame = clSystemColor | 6;
inline constexpr Color clMenuText = clSystemColor | 7;
inline constexpr Color clWindowText = clSystemColor | 8;
inline constexpr Color clCaptionText = clSystemColor | 9;
inline constexpr Color clActiveBorder = clSystemColor | 10;
inline constexpr Color clInactiveBorder = clSystemColor | 11;
inline constexpr Color clAppWorkSpace = clSystemColor | 12;
inline constexpr Color clHighlight = clSystemColor | 13;
inline constexpr Color clHighlightText = clSystemColor | 14;
inline constexpr Color clBtnFace = clSystemColor | 15;
inline constexpr Color clBtnShadow = clSystemColor | 16;
inline constexpr Color clGrayText = clSystemColor | 17;
inline constexpr Color clBtnText = clSystemColor | 18;
inline constexpr Color clInactiveCaptionText = clSystemColor | 19;
inline constexpr Color clBtnHighlight = clSystemColor | 20;
inline constexpr Color cl3DDkShadow = clSystemColor | 21;
inline constexpr Color cl3DLight = clSystemColor | 22;
inline constexpr Color clInfoText = clSystemColor | 23;
inline constexpr Color clInfoBk = clSystemColor | 24;

inline constexpr int kSystemColorCount = 32;
using SystemColorTable = std::array<Color, kSystemColorCount>;

// The table ColorToRGB resolves system colours through. The defaults are the
// classic desktop scheme; the editor replaces them with its style's colours.
const SystemColorTable& SystemColors();
void SetSystemColors(const SystemColorTable& table);

// Resolves a system colour to its RGB value; every other value is returned as
// it is (clNone included).
Color ColorToRGB(Color color);

inline constexpr uint8_t GetRValue(Color c) { return static_cast<uint8_t>(c); }
inline constexpr uint8_t GetGValue(Color c) { return static_cast<uint8_t>(c >> 8); }
inline constexpr uint8_t GetBValue(Color c) { return static_cast<uint8_t>(c >> 16); }
inline constexpr Color RGB(uint8_t r, uint8_t g, uint8_t b) {
  return Color(r) | (Color(g) << 8) | (Color(b) << 16);
}

}  // namespace lorvane
