// One extension block attached to a frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/gif_types.h"
#include "platform/persistent.h"

namespace lorvane {

class Extension;
using ExtensionList = std::vector<std::unique_ptr<Extension>>;

class Extension : public Persistent {
 public:
  const char* ClassName() const override { return "TExtension"; }

  GIFExtensionKind Kind = ekGraphicControl;
  // The label byte of an ekOther extension; the other kinds have theirs
  // (ExtensionLabel).
  uint8_t Label = 0;
  // Data sub-blocks in order, one line each; may be absent.
  std::unique_ptr<StringList> SubBlocks;
  // The fixed block as found after the label: byte 0 the block size (4 for
  // graphic control, 12 plain text, 11 application; comments have none).
  // Graphic control: 1 packed flags (bit 0 transparent, bit 1 user input,
  // bits 2-4 disposal), 2-3 delay in hundredths (LE), 4 transparent index,
  // 5 terminator.
  std::array<uint8_t, 13> FixedBlock{};
  // A plain text block's own graphic control and comment blocks: the ones
  // that came before it in the file. They govern the text, not the next
  // image, and are written back in front of it. Absent for other kinds.
  std::unique_ptr<ExtensionList> Leading;

  // The label written for this extension.
  uint8_t LabelByte() const { return Kind == ekOther ? Label : ExtensionLabel(Kind); }
  // Copies Kind, Label, FixedBlock and, when the source has them, SubBlocks
  // and Leading.
  void Assign(Persistent* source) override;
};

// A copy of every extension of the list; nullptr for an absent list.
std::unique_ptr<ExtensionList> CopyExtensionList(const ExtensionList* list);
// The last extension of the kind in the list (searched from the end), or
// nullptr; nullptr for an absent list.
Extension* LastExtensionOfKind(ExtensionList* list, GIFExtensionKind kind);
// Frees the extensions and the list.
void FreeExtensionList(std::unique_ptr<ExtensionList>& list);
// An application extension whose identifier is "NETSCAPE2.0" or
// "ANIMEXTS1.0" (as many bytes as its block size says, at most 11) and whose
// first sub-block holds at least 3 bytes starting with 1.
bool IsLoopingBlock(const Extension& extension);
// The repeat count a looping block stores, 0 to 65535 (0: forever).
uint16_t LoopingBlockRepeats(const Extension& extension);

}  // namespace lorvane
