/*
 * Decodes SVG bytes by wrapping them in a QByteArray and rendering them at the document's natural
 * size; empty input is rejected before Qt parses anything.
 */
#include "formats/svg_image.h"

#include <QByteArray>

#include "formats/qt_image.h"
#include "platform/exceptions.h"

namespace lorvane {

ArgbImage SvgImage::Decode(const std::vector<uint8_t>& data) {
  if (data.empty()) throw EInvalidGraphic("SVG image is not valid");
  const QByteArray svg(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
  return formats::RenderSvg(svg, "SVG image");
}

}  // namespace lorvane
