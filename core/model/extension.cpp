/*
 * Copies, searches and frees extension blocks, and recognises the application block that holds an
 * animation's repeat count. CopyExtensionList makes a fresh Extension for each entry and lets
 * Assign fill it in. Assign in turn copies a plain text block's Leading list through
 * CopyExtensionList. LoopingBlockRepeats reads the count without any checks, so IsLoopingBlock
 * must hold first.
 */
#include "model/extension.h"

#include <algorithm>
#include <cstring>

namespace lorvane {

void Extension::Assign(Persistent* source) {
  if (auto* ext = dynamic_cast<Extension*>(source)) {
    // Assigning an extension to itself changes nothing.
    if (ext == this) return;
    Kind = ext->Kind;
    Label = ext->Label;
    FixedBlock = ext->FixedBlock;
    // When the source has no SubBlocks (or no Leading below), the target keeps its own.
    if (ext->SubBlocks) {
      // An existing list is overwritten in place rather than replaced.
      if (!SubBlocks) SubBlocks = std::make_unique<StringList>();
      *SubBlocks = *ext->SubBlocks;
    }
    // Leading is copied, never shared, so each Extension owns its nested list.
    if (ext->Leading) Leading = CopyExtensionList(ext->Leading.get());
    return;
  }
  Persistent::Assign(source);
}

std::unique_ptr<ExtensionList> CopyExtensionList(const ExtensionList* list) {
  if (!list) return nullptr;
  auto copy = std::make_unique<ExtensionList>();
  copy->reserve(list->size());
  for (const auto& extension : *list) {
    auto one = std::make_unique<Extension>();
    one->Assign(extension.get());
    copy->push_back(std::move(one));
  }
  return copy;
}

Extension* LastExtensionOfKind(ExtensionList* list, GIFExtensionKind kind) {
  if (!list) return nullptr;
  // Searching from the end finds the last block of the kind, which is the one frame settings are
  // synced into.
  for (auto it = list->rbegin(); it != list->rend(); ++it)
    if ((*it)->Kind == kind) return it->get();
  return nullptr;
}

void FreeExtensionList(std::unique_ptr<ExtensionList>& list) { list.reset(); }

bool IsLoopingBlock(const Extension& extension) {
  if (extension.Kind != ekApplication) return false;
  if (!extension.SubBlocks || extension.SubBlocks->empty()) return false;
  // The stored block size may claim more than the 11 identifier bytes.
  size_t n = std::min<size_t>(extension.FixedBlock[0], 11);
  const uint8_t* id = extension.FixedBlock.data() + 1;
  // Only the first n identifier bytes are compared, so a block size below 11 matches on a prefix
  // of either identifier.
  bool netscape = std::memcmp(id, "NETSCAPE2.0", n) == 0;
  bool animexts = std::memcmp(id, "ANIMEXTS1.0", n) == 0;
  if (!netscape && !animexts) return false;
  const std::string& first = extension.SubBlocks->front();
  // Byte 0 must be 1, and bytes 1-2 hold the count, so at least 3 bytes are needed.
  return first.size() >= 3 && static_cast<uint8_t>(first[0]) == 1;
}

uint16_t LoopingBlockRepeats(const Extension& extension) {
  const std::string& first = extension.SubBlocks->front();
  // Little-endian: bytes 0x2C and 0x01 give 44 + 256 = 300 repeats.
  unsigned count = static_cast<uint8_t>(first[1]) | (static_cast<unsigned>(static_cast<uint8_t>(first[2])) << 8);
  return static_cast<uint16_t>(count);
}

}  // namespace lorvane
