/*
 * Implements the palette picker's search by colour value, the headless editor's setup, and the
 * conversions between colour text and Color. The edit command uses these for its colour options
 * and its messages.
 */
#include "headless_editor.h"

#include <cctype>
#include <cstdio>

namespace lorvane::cli {

PaletteChoice ColorByValuePicker::Pick(const Palette& palette, Color current) {
  // Set on every call, so after Want() it shows whether the pages asked for a pick at all.
  asked_ = true;
  if (wanted_ == clNone) {
    found_ = true;
    return {clNone, -1};
  }
  // Entries are compared in RGB form, so a wanted colour given in another form still matches its
  // RGB equal. The first matching entry wins. With no match the current colour comes back with
  // index -1, and found_ stays false.
  const Color rgb = ColorToRGB(wanted_);
  for (size_t i = 0; i < palette.size(); ++i) {
    const RGBQuad& entry = palette[i];
    if (RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue) == rgb) {
      found_ = true;
      return {rgb, static_cast<int>(i)};
    }
  }
  return {current, -1};
}

// commands and pages are declared after view, dialogs, clipboard and picker, so they are built
// after the objects they are handed.
HeadlessEditor::HeadlessEditor() : commands(view, dialogs, clipboard), pages(commands, picker) {
  // Nothing is undone on the command line: the history keeps no step
  // beyond the present state.
  commands.SetUndoBudget(0);
}

std::optional<Color> ParseColor(const std::string& text) {
  if (text.size() == 7 && text[0] == '#') {
    // Each hex digit shifts the value by four bits: "#FF8000" gives 0xFF8000, then RGB(0xFF, 0x80,
    // 0x00). Any other length or a missing '#' falls through to the names.
    Color rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
      const char c = text[i];
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      rgb = rgb * 16 + static_cast<Color>(std::isdigit(static_cast<unsigned char>(c))
                                              ? c - '0'
                                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return RGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
  }
  std::string name;
  // The name is lowercased first, so "Red" and "RED" both match.
  for (char c : text) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const struct {
    const char* name;
    Color color;
  } kNames[] = {{"black", clBlack},   {"maroon", clMaroon}, {"green", clGreen},     {"olive", clOlive},
                {"navy", clNavy},     {"purple", clPurple}, {"teal", clTeal},       {"gray", clGray},
                {"grey", clGray},     {"silver", clSilver}, {"red", clRed},         {"lime", clLime},
                {"yellow", clYellow}, {"blue", clBlue},     {"fuchsia", clFuchsia}, {"magenta", clFuchsia},
                {"aqua", clAqua},     {"cyan", clAqua},     {"white", clWhite}};
  for (const auto& entry : kNames)
    if (name == entry.name) return entry.color;
  return std::nullopt;
}

std::string ColorName(Color color) {
  // The colour is converted to RGB first, so the hex digits are its red, green and blue parts.
  const Color rgb = ColorToRGB(color);
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
  return text;
}

}  // namespace lorvane::cli
