// lorvane-cli info --json: the document as info shows it, as one JSON object
// for scripts. Comments are text: bytes that are no UTF-8 show as U+FFFD.
//
//   {"file": "a.gif", "version": "89a", "screen": {"width": 40, "height": 30},
//    "background": "#000000" or null, "loop": "forever", a count, or null,
//    "globalColorTable": 256 (0: none), "comment": ["line", ...],
//    "frames": [{"index": 0, "left": 0, "top": 0, "width": 40, "height": 30,
//                "delay": 10 (hundredths), "disposal": "leave", "disposalCode": 1,
//                "transparent": "#FF00FF" or null, "localColorTable": 16 (0: none),
//                "interlaced": false, "comment": [...], "damaged": false,
//                "damage": "its LZW data is corrupt" or null}, ...],
//    "damage": ["frame 1: its LZW data is corrupt", ...]}
#include <cstdio>
#include <string>
#include <vector>

#include "checked_load.h"
#include "commands.h"
#include "editor/comment_text.h"
#include "model/gif_image.h"

namespace lorvane::cli {
namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

// Gives the JSON value for a colour: null for clNone, otherwise a quoted "#RRGGBB" in uppercase
// hex taken from the colour's RGB form. The 16-byte buffer holds those 9 characters and the
// terminator.
std::string ColorValue(Color color) {
  if (color == clNone) return "null";
  const Color rgb = ColorToRGB(color);
  char text[16];
  std::snprintf(text, sizeof text, "\"#%02X%02X%02X\"", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
  return text;
}

// Builds a JSON array of strings, one per line, each passed through CommentText before quoting; an
// empty list gives [].
std::string Lines(const StringList& lines) {
  std::string out = "[";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += ", ";
    out += Quoted(CommentText(lines[i]));
  }
  out += ']';
  return out;
}

// Values outside the four known disposals print as unknown; the raw number still appears as
// disposalCode.
const char* DisposalWord(uint8_t disposal) {
  switch (disposal) {
    case gdUndefined: return "none";
    case gdLeave: return "leave";
    case gdRestoreBackground: return "background";
    case gdRestorePrevious: return "previous";
    default: return "unknown";
  }
}

// Any version other than 87a and 89a prints as none.
const char* VersionWord(GIFVersion version) {
  switch (version) {
    case gv87a: return "87a";
    case gv89a: return "89a";
    default: return "none";
  }
}

}  // namespace

// Builds the whole object in one string and prints it only at the end, so an exception while
// building prints nothing. undecodable is indexed by frame and is empty where the frame decoded.
int InfoJson(const std::string& path) {
  GIFImage image;
  const std::vector<std::string> undecodable = LoadAndCheck(image, path);
  std::string out = "{\"file\": ";
  out += Quoted(path);
  out += ", \"version\": \"";
  out += VersionWord(image.FormatVersion());
  out += "\", \"screen\": {\"width\": ";
  out += std::to_string(image.LogicalWidth());
  out += ", \"height\": ";
  out += std::to_string(image.LogicalHeight());
  out += "}, \"background\": ";
  out += ColorValue(image.Background());
  out += ", \"loop\": ";
  // No looping block gives null, a repeat count of 0 gives "forever", and any other count is
  // printed as a number.
  out += !image.LoopEnabled() ? "null" : image.Repeats() == 0 ? "\"forever\"" : std::to_string(image.Repeats());
  out += ", \"globalColorTable\": ";
  out += std::to_string(image.Data()->ColorTable.Count);
  out += ", \"comment\": ";
  out += Lines(image.Comment());
  out += ", \"frames\": [";
  const std::vector<DamageItem> damage = image.DamageReport();
  for (int i = 0; i < image.Count(); ++i) {
    GIFFrame& frame = *image.Frames(i);
    const GIFItem& item = *frame.Item();
    std::string note;
    // The first damage item that names this frame becomes its note; later ones appear only in the
    // top-level list.
    for (const DamageItem& d : damage)
      if (d.Frame == i && note.empty()) note = d.What;
    // A decoding failure is shown for the frame only when the damage report had nothing for it.
    if (note.empty() && !undecodable[static_cast<size_t>(i)].empty()) {
      note = "cannot be decoded: ";
      note += undecodable[static_cast<size_t>(i)];
    }
    if (i) out += ", ";
    out += "{\"index\": ";
    out += std::to_string(i);
    out += ", \"left\": ";
    out += std::to_string(frame.Origin().x);
    out += ", \"top\": ";
    out += std::to_string(frame.Origin().y);
    out += ", \"width\": ";
    out += std::to_string(item.Size.cx);
    out += ", \"height\": ";
    out += std::to_string(item.Size.cy);
    out += ", \"delay\": ";
    // The delay is held in milliseconds; dividing by 10 truncates to hundredths, so 105 ms prints
    // 10.
    out += std::to_string(frame.Delay() / 10);
    out += ", \"disposal\": \"";
    out += DisposalWord(frame.Disposal());
    out += "\", \"disposalCode\": ";
    out += std::to_string(frame.Disposal());
    out += ", \"transparent\": ";
    out += ColorValue(frame.TransparentColor());
    out += ", \"localColorTable\": ";
    // A frame without its own table reports 0, whatever count its item's colour table has.
    out += std::to_string(frame.HasLocalColorTable() ? item.ColorTable.Count : 0);
    out += ", \"interlaced\": ";
    out += frame.InterlaceFlag() ? "true" : "false";
    out += ", \"comment\": ";
    // A frame without a comment gives an empty array.
    const StringList* comment = frame.LocateComment(false);
    out += Lines(comment ? *comment : StringList{});
    out += ", \"damaged\": ";
    // A frame counts as damaged when its own flag is set or it got a note above.
    out += frame.Damaged() || !note.empty() ? "true" : "false";
    out += ", \"damage\": ";
    out += note.empty() ? std::string("null") : Quoted(note);
    out += '}';
  }
  out += "], \"damage\": [";
  bool first = true;
  auto add = [&](const std::string& text) {
    if (!first) out += ", ";
    first = false;
    out += Quoted(text);
  };
  // The top-level list holds every damage item's text first, then one entry per undecodable frame,
  // in frame order.
  for (const DamageItem& item : damage) add(item.Text());
  for (int i = 0; i < image.Count(); ++i)
    if (!undecodable[static_cast<size_t>(i)].empty()) {
      std::string text = "frame ";
      text += std::to_string(i);
      text += ": cannot be decoded: ";
      text += undecodable[static_cast<size_t>(i)];
      add(text);
    }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
  // The JSON is still printed for a file with no frames; only after that is the error reported and
  // status 1 returned.
  if (image.Count() == 0) {
    std::fprintf(stderr, "lorvane-cli: %s: the file holds no image\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace lorvane::cli
