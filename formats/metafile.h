// Metafile: a Windows metafile ("wmf", with or without the placeable header)
// or enhanced metafile ("emf"), told apart by their content. libwmf and
// libemf2svg turn it into SVG, which Qt SVG renders at the metafile's
// natural size onto transparency: what the metafile does not paint stays
// transparent.
//
// Both libraries trust the files' own record sizes, so the record chain is
// checked first: every record must lie inside the data and the chain must
// end with the end-of-file record.
#pragma once

#include "platform/argb_picture.h"

namespace lorvane {

class Metafile : public ArgbPicture {
 public:
  const char* ClassName() const override { return "TMetafile"; }

 protected:
  // Raises EInvalidGraphic "Metafile is not valid: <reason>" (or "Enhanced
  // metafile ...").
  ArgbImage Decode(const std::vector<uint8_t>& data) override;
};

}  // namespace lorvane
