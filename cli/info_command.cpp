/*
 * Prints a text report on a file: an animated cursor when the extension is .ani, otherwise a GIF.
 * For a GIF it lists the header fields, loop, comment, then one line per frame. A frame counts as
 * damaged when the frame says so or when LoadAndCheck gave a message for it; the image's damage
 * report and those messages follow as damage lines. The function returns 1 for a GIF with no
 * frames and 0 otherwise.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ani/ani_image.h"
#include "checked_load.h"
#include "commands.h"
#include "model/gif_image.h"

namespace lorvane::cli {
namespace {

std::string ColorText(Color color) {
  // No colour is printed as "none"; anything else as #RRGGBB.
  if (color == clNone) return "none";
  char text[16];
  Color rgb = ColorToRGB(color);
  std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
  return text;
}

// Comment bytes with control characters escaped, lines joined by " | ".
std::string CommentText(const StringList& lines) {
  // Lines {"a\tb", "c"} give "a\x09b | c". Bytes of 0x80 and above are copied unchanged.
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += " | ";
    for (unsigned char c : lines[i]) {
      if (c == '\r')
        out += "\\r";
      else if (c == '\n')
        out += "\\n";
      else if (c < 0x20 || c == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
      } else
        out += static_cast<char>(c);
    }
  }
  return out;
}

const char* VersionText(GIFVersion version) {
  switch (version) {
    case gv87a: return "87a";
    case gv89a: return "89a";
    // Any other version value prints "none".
    default: return "none";
  }
}

// An animated cursor: its header, icons, steps and the strip a GIF frame
// made from it would show.
int AniInfo(const std::string& path) {
  // The strip width is the first icon's width times the step count, computed in long long so the
  // product cannot overflow int.
  AniImage cursor;
  cursor.LoadFromFile(path);
  const AniHeader& header = cursor.Header();
  std::printf("file: %s\n", path.c_str());
  std::printf("animated cursor: header frames %u steps %u rate %u/60 s flags 0x%X\n", header.Frames, header.Steps,
              header.DisplayRate, header.Flags);
  std::printf("icons: %d\n", cursor.IconCount());
  for (int i = 0; i < cursor.IconCount(); ++i) {
    Icon* icon = cursor.IconAt(i);
    std::printf("icon %d: %dx%d, %zu images\n", i, icon->Width(), icon->Height(), icon->Images().size());
  }
  std::printf("steps: %d\n", cursor.StepCount());
  std::string sequence;
  for (int32_t entry : cursor.StepSequence()) {
    if (!sequence.empty()) sequence += ' ';
    sequence += std::to_string(entry);
  }
  std::printf("sequence: %s\n", cursor.StepSequence().empty() ? "none (step i shows icon i)" : sequence.c_str());
  std::printf("max image colors: %u\n", cursor.MaxImageColors());
  if (cursor.IconCount() > 0) {
    Icon* first = cursor.IconAt(0);
    std::printf("strip: %lld x %d\n", static_cast<long long>(first->Width()) * cursor.StepCount(), first->Height());
  } else {
    std::printf("strip: none\n");
  }
  return 0;
}

// Only the extension is compared, lowercased, so "X.ANI" counts; the content is not inspected.
bool IsAniFile(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".ani";
}

}  // namespace

int Info(const std::string& path) {
  if (IsAniFile(path)) return AniInfo(path);
  GIFImage image;
  // Indexed by frame number below. A non-empty entry marks that frame as damaged and gives the
  // reason.
  const std::vector<std::string> undecodable = LoadAndCheck(image, path);
  const GIFData& data = *image.Data();
  std::printf("file: %s\n", path.c_str());
  std::printf("version: %s\n", VersionText(image.FormatVersion()));
  std::printf("logical screen: %u x %u\n", image.LogicalWidth(), image.LogicalHeight());
  std::printf("aspect ratio: %u\n", data.AspectRatio);
  if (data.ColorTable.Count > 0)
    std::printf("global color table: %d entries\n", data.ColorTable.Count);
  else
    std::printf("global color table: none\n");
  std::printf("background: %s\n", ColorText(image.Background()).c_str());
  if (image.LoopEnabled())
    std::printf("loop: yes, repeats %u%s\n", image.Repeats(), image.Repeats() == 0 ? " (forever)" : "");
  else
    std::printf("loop: no\n");
  std::printf("comment: %s\n", CommentText(image.Comment()).c_str());
  std::printf("frames: %d\n", image.Count());
  for (int i = 0; i < image.Count(); ++i) {
    GIFFrame* frame = image.Frames(i);
    const GIFItem& item = *frame->Item();
    std::printf("frame %d: origin %d,%d size %dx%d delay %u ms disposal %s (%u) transparent %s", i,
                frame->Origin().x, frame->Origin().y, item.Size.cx, item.Size.cy, frame->Delay(),
                DisposalName(frame->Disposal()), frame->Disposal(), ColorText(frame->TransparentColor()).c_str());
    if (frame->HasLocalColorTable())
      std::printf(" local table %d entries", item.ColorTable.Count);
    else
      std::printf(" local table none");
    std::printf(" interlaced %s damaged %s\n", frame->InterlaceFlag() ? "yes" : "no",
                frame->Damaged() || !undecodable[static_cast<size_t>(i)].empty() ? "yes" : "no");
  }
  // What is wrong with the file, one line each; nothing for a sound file.
  for (const DamageItem& item : image.DamageReport()) std::printf("damage: %s\n", item.Text().c_str());
  for (int i = 0; i < image.Count(); ++i)
    if (!undecodable[static_cast<size_t>(i)].empty())
      std::printf("damage: frame %d: cannot be decoded: %s\n", i, undecodable[static_cast<size_t>(i)].c_str());
  // The report is still printed before the error, and the exit status is 1.
  if (image.Count() == 0) {
    std::fprintf(stderr, "lorvane-cli: %s: the file holds no image\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace lorvane::cli
