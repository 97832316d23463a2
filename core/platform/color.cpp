#include "platform/color.h"

namespace lorvane {
namespace {

SystemColorTable DefaultSystemColors() {
  SystemColorTable t{};
  t.fill(clBlack);
  t[0] = RGB(200, 200, 200);   // scroll bar
  t[1] = RGB(0, 128, 128);     // desktop
  t[2] = RGB(0, 0, 128);       // active caption
  t[3] = RGB(128, 128, 128);   // inactive caption
  t[4] = RGB(192, 192, 192);   // menu
  t[5] = RGB(255, 255, 255);   // window
  t[6] = RGB(0, 0, 0);         // window frame
  t[7] = RGB(0, 0, 0);         // menu text
  t[8] = RGB(0, 0, 0);         // window text
  t[9] = RGB(255, 255, 255);   // caption text
  t[10] = RGB(192, 192, 192);  // active border
  t[11] = RGB(192, 192, 192);  // inactive border
  t[12] = RGB(128, 128, 128);  // application work space
  t[13] = RGB(0, 0, 128);      // highlight
  t[14] = RGB(255, 255, 255);  // highlight text
  t[15] = RGB(192, 192, 192);  // button face
  t[16] = RGB(128, 128, 128);  // button shadow
  t[17] = RGB(128, 128, 128);  // gray text
  t[18] = RGB(0, 0, 0);        // button text
  t[19] = RGB(192, 192, 192);  // inactive caption text
  t[20] = RGB(255, 255, 255);  // button highlight
  t[21] = RGB(0, 0, 0);        // 3D dark shadow
  t[22] = RGB(223, 223, 223);  // 3D light
  t[23] = RGB(0, 0, 0);        // info text
  t[24] = RGB(255, 255, 225);  // info background
  return t;
}

SystemColorTable& Table() {
  static SystemColorTable table = DefaultSystemColors();
  return table;
}

}  // namespace

const SystemColorTable& SystemColors() { return Table(); }

void SetSystemColors(const SystemColorTable& table) { Table() = table; }

Color ColorToRGB(Color color) {
  if ((color & 0x80000000u) == 0) return color;
  return Table()[(color & 0xFF) % kSystemColorCount];
}

}  // namespace lorvane
