// Writes the fuzz targets' seed inputs, all made here by the program's own
// writers and the test recipes:
//   fuzz_corpus OUT_DIR  ->  OUT_DIR/<target>/<seed name>
// The seeds are small and valid (or damaged in one known way), so the
// fuzzers start from every block kind, depth and layout the readers know.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ani/ani_image.h"
#include "command_actions.h"
#include "codec/gif_writer.h"
#include "colour/pixel_format.h"
#include "core/formats/picture_recipes.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/clipboard.h"
#include "platform/stream.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"

using namespace lorvane;
using test::ByteVector;
using test::GifBuilder;
using test::Rgb;

namespace {

using Seeds = std::vector<std::pair<std::string, ByteVector>>;

ByteVector BytesOf(MemoryStream& stream) { return ByteVector(stream.Memory(), stream.Memory() + stream.Length()); }

// ---- pictures ---------------------------------------------------------------

// A width x height true-colour picture: a gradient with a few hard edges,
// so that reductions meet both many colours and flat areas.
void PaintTrueColour(Bitmap& bitmap, int width, int height, int bits) {
  // NewDib sets up the picture, then each row is filled pixel by pixel through ScanLine. With bits
  // 24 a pixel takes 3 bytes and with bits 32 it takes 4, and the fourth byte is left as NewDib
  // gave it.
  bitmap.NewDib(width, height, bits);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // The pixel's offset in its row is x times bytes per pixel, so at bits 32 the pixel x = 3
      // starts at byte 12.
      uint8_t* p = row + x * (bits / 8);
      // Edge pixels come in diagonal bands. For x 0..4 and y 0..2 the sum is 0, which makes an
      // edge; at x = 5 it becomes 1, which does not.
      const bool edge = (x / 5 + y / 3) % 4 == 0;
      // Blue ramps up across the row without reaching 255. For width 23 the last column gets 22 *
      // 255 / 23 = 243.
      p[0] = static_cast<uint8_t>(edge ? 255 : x * 255 / width);   // blue
      p[1] = static_cast<uint8_t>(edge ? 0 : y * 255 / height);    // green
      // The mask keeps only the low byte. For x = 20, y = 10 the sum is 140 + 130 = 270, which
      // gives 14.
      p[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);        // red
    }
  }
}

// An indexed picture of the given depth with a table of 2^bits grays.
void PaintIndexed(Bitmap& bitmap, int width, int height, int bits) {
  // The table has 2^bits entries, so bits must be at least 1, or entries - 1 would be zero in the
  // division below.
  std::vector<RGBQuad> table;
  const int entries = 1 << bits;
  for (int i = 0; i < entries; ++i) {
    // v is spread evenly from 0 to 255. For bits 1 that gives 0 and 255; for bits 4 it gives i *
    // 17.
    const uint8_t v = static_cast<uint8_t>(i * 255 / (entries - 1));
    table.push_back(RGBQuad{v, v, static_cast<uint8_t>(255 - v), 0});
  }
  bitmap.NewDib(width, height, bits, table);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // The index steps along the row and shifts by two per row, wrapping at the table size. With
      // 16 entries, x = 3 and y = 5 give 13.
      const int index = (x + 2 * y) % entries;
      if (bits == 8) row[x] = static_cast<uint8_t>(index);
      // Two pixels share a byte, and the even x goes in the high nibble. Since this ORs into the
      // byte, the row bytes must start at zero.
      if (bits == 4) row[x / 2] |= static_cast<uint8_t>(index << (x % 2 ? 0 : 4));
      // Eight pixels share a byte. Pixel x = 0 takes the top bit and x = 7 the lowest.
      if (bits == 1) row[x / 8] |= static_cast<uint8_t>(index << (7 - x % 8));
    }
  }
}

// The bytes are whatever the bitmap's own writer produces, so the BMP seeds follow the product's
// output.
ByteVector SavedBitmap(Bitmap& bitmap) {
  MemoryStream stream;
  bitmap.SaveToStream(stream);
  return BytesOf(stream);
}

// ---- GIF ----------------------------------------------------------------------

const std::vector<Rgb> kPalette4 = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Each component is cast to a byte, so with count 256 the third one wraps: i = 100 gives 300,
// stored as 44.
std::vector<Rgb> Ramp(int count) {
  std::vector<Rgb> table;
  for (int i = 0; i < count; ++i)
    table.push_back(Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
  return table;
}

// For i = 5 with 4 colours, (35 + 1) % 4 = 0. Every index stays below colours.
std::vector<uint8_t> Indices(int count, int colours) {
  std::vector<uint8_t> indices;
  for (int i = 0; i < count; ++i) indices.push_back(static_cast<uint8_t>((i * 7 + i / 5) % colours));
  return indices;
}

// A document made by the editor's own path: frames appended from pictures,
// encoded (reduced where needed) by the writer.
ByteVector EncodedDocument(ReductionMethod method, bool withLength) {
  // DefaultReductionMethod is a global read while encoding. It is set for this document and put
  // back at the end, so later seeds see the earlier setting.
  const ReductionMethod previous = DefaultReductionMethod;
  DefaultReductionMethod = method;
  GIFImage image;
  Bitmap trueColour, indexed4, mono;
  // Three source depths (24, 4 and 1 bits) with different sizes go into one document.
  PaintTrueColour(trueColour, 23, 17, 24);
  PaintIndexed(indexed4, 9, 6, 4);
  PaintIndexed(mono, 13, 3, 1);
  image.AppendFrame(&trueColour);
  image.AppendFrame(&indexed4);
  image.AppendFrame(&mono);
  // Frame 1 gets an origin and a delay, and frame 2 gets a disposal and a transparent colour.
  // Together with the loop, repeats and comment, the saved file carries those extension fields.
  image.Frames(1)->SetOrigin(Point{4, 2});
  image.Frames(1)->SetDelay(120);
  image.Frames(2)->SetDisposal(gdRestorePrevious);
  image.Frames(2)->SetTransparentColor(clWhite);
  image.SetLoopEnabled(true);
  image.SetRepeats(3);
  image.SetComment({"made by fuzz_corpus"});
  MemoryStream stream;
  // With withLength the writer is called directly with true; the clipboard seeds use this.
  // Otherwise the document saves itself as a plain GIF file.
  if (withLength)
    GIFWriter::WriteGIF(image, stream, true);
  else
    image.SaveToStream(stream);
  DefaultReductionMethod = previous;
  return BytesOf(stream);
}

Seeds GifSeeds() {
  Seeds seeds;
  // Each seed name becomes a file name under the target's directory.
  seeds.emplace_back("single_87a.gif", test::SingleFrameGif("87a"));
  seeds.emplace_back("three_frames.gif", test::ThreeFrameGif());
  // The 45 indices match the 5 by 9 pixels of the image.
  seeds.emplace_back("interlaced_9_rows.gif", GifBuilder()
                                                  .Header()
                                                  .Screen(5, 9, kPalette4)
                                                  .SimpleImage(0, 0, 5, 9, Indices(45, 4), 2, {}, true)
                                                  .Trailer()
                                                  .bytes());
  // Two graphic controls in a row come before the first image. There is also a plain-text block,
  // an image declared 0 by 0 yet given 24 indices, and a comment after the last image.
  seeds.emplace_back("extensions.gif", GifBuilder()
                                           .Header()
                                           .Screen(6, 4, kPalette4, 2, 49)
                                           .Comment({"first", "second line"})
                                           .Application("ANIMEXTS1.0", {std::string("\x01\x05\x00", 3)})
                                           .GraphicControl(5, 2, 1)
                                           .GraphicControl(3, 1, 3, true)
                                           .SimpleImage(1, 1, 4, 2, Indices(8, 4))
                                           .GraphicControl(7, 3)
                                           .PlainText({"plain text"})
                                           .SimpleImage(0, 0, 0, 0, Indices(24, 4))
                                           .Comment({"document comment"})
                                           .Trailer()
                                           .bytes());
  // An 87a header with no global table, and an image carrying its own 256-entry table with 256
  // indices for 16 by 16 pixels.
  seeds.emplace_back("local_256.gif", GifBuilder()
                                          .Header("87a")
                                          .Screen(16, 16)
                                          .SimpleImage(0, 0, 16, 16, Indices(256, 256), 8, Ramp(256))
                                          .Trailer()
                                          .bytes());
  // Neither the screen nor the image is given a colour table.
  seeds.emplace_back("no_colour_table.gif",
                     GifBuilder().Header().Screen(2, 2).SimpleImage(0, 0, 2, 2, {0, 1, 1, 0}).Trailer().bytes());
  // A raster cut inside its last sub-block, and one without trailer.
  ByteVector cut = GifBuilder().Header().Screen(8, 8, kPalette4).SimpleImage(0, 0, 8, 8, Indices(64, 4)).bytes();
  // No trailer was added before cutting, so the removed 6 bytes come from the end of the image
  // data.
  cut.resize(cut.size() - 6);
  seeds.emplace_back("truncated_raster.gif", cut);
  // Codes that grow the table and its width (clear, pixels, end).
  seeds.emplace_back("growing_codes.gif",
                     GifBuilder()
                         .Header()
                         .Screen(4, 4, kPalette4)
                         .Image(0, 0, 4, 4,
                                test::PackCodes(2, {{4, 3}, {1, 3}, {1, 3}, {6, 3}, {2, 3}, {8, 4}, {3, 4}, {5, 4}}))
                         .Trailer()
                         .bytes());
  // One seed per reduction method, named by the method's integer value.
  for (ReductionMethod method : {rmFrequencyOfUse, rmQuantizing, rmTruncate784, rmTruncate666, rmTripel})
    seeds.emplace_back("encoded_method_" + std::to_string(int(method)) + ".gif", EncodedDocument(method, false));
  return seeds;
}

Seeds ClipboardSeeds() {
  Seeds seeds;
  GIFImage image;
  // The fixture is loaded and copied through the same CopyToClipboard path the editor uses; the
  // "GIF Image" entry it leaves becomes the seed.
  test::LoadGif(image, test::ThreeFrameGif());
  MemoryClipboard clipboard;
  CopyToClipboard(clipboard, image);
  seeds.emplace_back("copied_three_frames", *clipboard.GetData("GIF Image"));
  ByteVector encoded = EncodedDocument(rmQuantizing, true);
  seeds.emplace_back("encoded_document", encoded);
  // Five bytes are appended after a complete block, so the reader meets data past the block's end.
  encoded.insert(encoded.end(), {1, 2, 3, 4, 5});
  seeds.emplace_back("block_with_surplus", encoded);
  return seeds;
}

// ---- BMP, ICO, CUR, ANI ----------------------------------------------------------

Seeds BmpSeeds() {
  Seeds seeds;
  // Widths of 11 and 7 pixels leave rows that are not multiples of 4 bytes at most depths, so the
  // saved files carry row padding.
  for (int bits : {1, 4, 8}) {
    Bitmap bitmap;
    PaintIndexed(bitmap, 11, 5, bits);
    seeds.emplace_back("saved_" + std::to_string(bits) + ".bmp", SavedBitmap(bitmap));
  }
  for (int bits : {24, 32}) {
    Bitmap bitmap;
    PaintTrueColour(bitmap, 7, 6, bits);
    seeds.emplace_back("saved_" + std::to_string(bits) + ".bmp", SavedBitmap(bitmap));
  }
  test::BmpRecipe rle8;
  rle8.width = 6;
  rle8.height = 3;
  rle8.bits = 8;
  // In BMP, compression 1 is RLE8, 2 is RLE4 and 3 is bit fields.
  rle8.compression = 1;
  rle8.table = {0x000000, 0xFF0000, 0x00FF00};
  // A run, an absolute run, a delta, end of line, end of picture.
  rle8.pixels = {3, 1, 0, 3, 2, 0, 1, 0, 0, 0, 2, 1, 0, 2, 1, 0, 1, 2, 0, 0, 6, 2, 0, 1};
  seeds.emplace_back("rle8.bmp", test::BuildBmp(rle8));
  // The RLE4 recipe copies the RLE8 one, keeping its size and table, and changes only the depth,
  // compression and pixel stream.
  test::BmpRecipe rle4 = rle8;
  rle4.bits = 4;
  rle4.compression = 2;
  rle4.pixels = {0, 3, 0x12, 0x10, 3, 0x21, 0, 0, 6, 0x11, 0, 0, 0, 4, 0x22, 0x12, 2, 0x20, 0, 1};
  seeds.emplace_back("rle4.bmp", test::BuildBmp(rle4));
  test::BmpRecipe fields16;
  fields16.width = 3;
  fields16.height = 2;
  fields16.bits = 16;
  fields16.compression = 3;
  // 5-6-5 masks for red, green and blue in 16-bit pixels.
  fields16.masks = {0xF800, 0x07E0, 0x001F};
  fields16.pixels = test::DibRows(3, 2, 16, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080, 0});
  seeds.emplace_back("bitfields_16.bmp", test::BuildBmp(fields16));
  // The 32-bit recipe starts as a copy of the 16-bit one, so only the depth, masks and rows
  // differ.
  test::BmpRecipe fields32 = fields16;
  fields32.bits = 32;
  fields32.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
  fields32.pixels = test::DibRows(3, 2, 32, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080, 0});
  seeds.emplace_back("bitfields_32.bmp", test::BuildBmp(fields32));
  test::BmpRecipe core;
  // This selects the small core header form of the BMP info header.
  core.coreHeader = true;
  core.width = 5;
  core.height = 2;
  core.bits = 4;
  core.table = {0x000000, 0xFFFFFF, 0x00FF00};
  core.pixels = test::DibRows(5, 2, 4, {0, 1, 2, 1, 0, 2, 2, 1, 1, 0});
  seeds.emplace_back("core_header.bmp", test::BuildBmp(core));
  test::BmpRecipe topDown;
  topDown.width = 4;
  topDown.height = 3;
  topDown.bits = 16;
  topDown.topDown = true;
  topDown.pixels = test::DibRows(4, 3, 16, std::vector<uint32_t>(12, 0x336699));
  seeds.emplace_back("top_down_16.bmp", test::BuildBmp(topDown));
  return seeds;
}

std::vector<test::IconRecipe> IconImages() {
  std::vector<test::IconRecipe> images;
  // Widths are 4 + bits % 7, so depths 1, 4, 8 and 24 give widths 5, 8, 5 and 7, all 4 high.
  for (int bits : {1, 4, 8, 24}) images.push_back(test::SolidIcon(4 + bits % 7, 4, 0x2040C0, bits));
  test::IconRecipe alpha = test::SolidIcon(3, 3, 0x10E010, 32);
  // Nine values, one for each pixel of the 3 by 3 image.
  alpha.pixels = {0xFF112233, 0x80112233, 0x00112233, 0xFFFFFFFF, 0x40FF0000, 0xC000FF00,
                  0x000000FF, 0xFF000000, 0x7F7F7F7F};
  images.push_back(alpha);
  test::IconRecipe noMask = test::SolidIcon(2, 2, 0xFFFFFF, 32);
  noMask.withMask = false;
  images.push_back(noMask);
  return images;
}

Seeds IconSeeds() {
  Seeds seeds;
  const std::vector<test::IconRecipe> images = IconImages();
  // Directory type 1 is an icon and 2 a cursor. The one loader reads both.
  seeds.emplace_back("depths.ico", test::BuildIconFile(1, images));
  test::IconRecipe hot = test::SolidIcon(5, 5, 0xFF00FF, 4);
  hot.hotspotX = 2;
  hot.hotspotY = 3;
  // The cursor's first image gets a hotspot inside its 5 by 5 size, and a second image follows.
  seeds.emplace_back("hotspot.cur", test::BuildIconFile(2, {hot, test::SolidIcon(2, 2, 0x00FFFF, 1)}));
  test::IconRecipe png = test::SolidIcon(2, 2, 0, 8);
  png.png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
  seeds.emplace_back("png_entry.ico", test::BuildIconFile(1, {png, test::SolidIcon(3, 2, 0x123456, 8)}));
  test::IconRecipe outside = test::SolidIcon(2, 2, 0, 8);
  // The offset 1 << 20 = 1048576 lies far beyond a file of a few hundred bytes. The second entry
  // still points at real data.
  outside.claimedOffset = 1 << 20;
  seeds.emplace_back("entry_outside.ico", test::BuildIconFile(1, {outside, test::SolidIcon(2, 3, 0xABCDEF, 24)}));
  return seeds;
}

Seeds AniSeeds() {
  using test::AniHeaderChunk;
  using test::IconChunk;
  using test::ListChunk;
  using test::Riff;
  using test::SeqChunk;
  Seeds seeds;
  // Each call makes a one-image 4 by 4 cursor file of the given colour and depth, wrapped as an
  // icon chunk.
  auto cursor = [](uint32_t rgb, int bits) { return IconChunk(test::BuildIconFile(2, {test::SolidIcon(4, 4, rgb, bits)})); };
  seeds.emplace_back("three_icons.ani",
                     Riff("ACON", {AniHeaderChunk(3, 3),
                                   ListChunk("fram", {cursor(0xFF0000, 8), cursor(0x00FF00, 4), cursor(0x0000FF, 1)})}));
  // The sequence has five steps that refer only to frames 0 and 1, next to a rate chunk and two
  // frames.
  seeds.emplace_back("sequence.ani", Riff("ACON", {AniHeaderChunk(2, 5, 3), test::Chunk("rate", {6, 0, 0, 0}),
                                                    SeqChunk({0, 1, 1, 0, 1}),
                                                    ListChunk("fram", {cursor(0x808080, 32), cursor(0x204060, 24)})}));
  // An INFO list comes before the header. The single frame is a whole icon file holding all of
  // IconImages.
  seeds.emplace_back("info_list.ani",
                     Riff("ACON", {ListChunk("INFO", {test::Chunk("INAM", {'c', 'u', 'r', 0})}), AniHeaderChunk(1, 1, 1, 40),
                                   ListChunk("fram", {IconChunk(test::BuildIconFile(1, IconImages()))})}));
  // An odd-sized icon chunk followed by another (the pad byte between).
  ByteVector odd = test::BuildIconFile(2, {test::SolidIcon(3, 3, 0x0000FF, 8)});
  // The extra zero byte becomes part of the icon chunk's data.
  odd.push_back(0);
  seeds.emplace_back("odd_chunk.ani", Riff("ACON", {AniHeaderChunk(2, 2), ListChunk("fram", {IconChunk(odd), cursor(1, 8)})}));
  return seeds;
}

// ---- colour reductions ---------------------------------------------------------

// width - 1, height - 1, then blue, green, red bytes (repeated as needed).
ByteVector ReductionInput(int width, int height, const ByteVector& pixels) {
  // Sizes are stored less one. The reduction target adds 1 after taking them modulo 64, so 32 is
  // stored as 31 and read back as 32.
  ByteVector input = {static_cast<uint8_t>(width - 1), static_cast<uint8_t>(height - 1)};
  input.insert(input.end(), pixels.begin(), pixels.end());
  return input;
}

Seeds ReductionSeeds() {
  Seeds seeds;
  seeds.emplace_back("one_pixel", ReductionInput(1, 1, {10, 20, 30}));
  // Twelve bytes give four pixels. The target repeats them over the 35 pixels of 7 by 5.
  seeds.emplace_back("three_colours", ReductionInput(7, 5, {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 255}));
  ByteVector gradient;
  for (int i = 0; i < 32 * 32; ++i)
    for (int c = 0; c < 3; ++c) gradient.push_back(static_cast<uint8_t>(i * (c + 1) + c * 40));
  seeds.emplace_back("gradient", ReductionInput(32, 32, gradient));
  // More distinct colours than the frequency histogram holds.
  ByteVector many;
  // A fixed start state for the linear congruential step, so every run writes the same 12288 bytes
  // (4096 pixels).
  uint32_t state = 12345;
  for (int i = 0; i < 64 * 64 * 3; ++i) {
    state = state * 1103515245 + 12345;
    // The shift drops the low bits of the state, and the cast keeps bits 16 to 23.
    many.push_back(static_cast<uint8_t>(state >> 16));
  }
  seeds.emplace_back("many_colours", ReductionInput(64, 64, many));
  return seeds;
}

// ---- the command layer ----------------------------------------------------------

// Action sequences (command_actions.h): each fixture opened and worked on,
// saved, undone and redone, and loads cut short by Esc.
Seeds CommandSeeds() {
  using namespace fuzz;
  Seeds seeds;
  // The action bytes are moved into the list, and each name becomes the seed's file name.
  auto add = [&](const char* name, ByteVector actions) { seeds.emplace_back(name, std::move(actions)); };
  add("open_edit_save_undo", {kOpen, kAnimationGif, 0, 0, 0, kDelay, 50, kDelay, 55, kDelete, kSaveAs, 0, 0, 0,
                              kUndo, kUndo, kRedo, kInsert, 0, kPictureBmp, 0, 0, kMoveUp, kCopy, kPaste, 0, 0,
                              kSave, 0, 0, 0, kUndo, kUndo, kUndo});
  add("open_with_esc", {kOpen, kAnimationGif, 0, 3, 0, kDelete, kOpen, kOptimizedGif, 0, 4, 0, kOpen, kCutGif, 1, 2,
                        0, kUndo});
  add("every_page_edit", {kOpen, kOptimizedGif, 0, 0, 0, kSelectFrame, 3, kDisposal, 2, kOrigin, 2, 7, 9,
                          kTransparency, 0, kTransparentColor, 2, kComment, 5, kFrameComment, 3, kRepeats, 5, 12,
                          kRepeats, 5, 13, kBackground, 1, kMoveDown, kGrayscale, 0, 0, kSaveAs, 1, 0, 0, kUndo,
                          kUndo, kUndo, kUndo, kUndo, kUndo});
  add("insert_into_new", {kInsert, 1, kPictureBmp, kIndexedBmp, 0, 0, kInsert, 0, kSingleGif, 2, 1, kNew, 0, 0, 0, 0,
                          kInsert, 0, kFixtureCount, 0, 0, kSaveAs, 2, 0, 0, kFrameComment, 1, kNew, 0, 1, 0, 0});
  add("damaged_and_not_gif", {kOpen, kCutGif, 0, 0, 0, kSaveAs, 0, 0, 0, kOpen, kNotGif, 0, 0, 0, kInsert, 0, kCutGif,
                              0, 0, kInsert, 0, kFixtureCount, 0, 0, kCut, kPaste, 2, 1});
  add("budget_and_look", {kOpen, kAnimationGif, 0, 0, 0, kKeepFramesLook, 0, kMoveDown, kKeepFramesLook, 1, kMoveUp,
                          kUndoBudget, 2, kDelete, kCut, kUndoBudget, 1, kUndo, kReductionMethod, 3, kInsert, 0,
                          kPictureBmp, 0, 0, kUndo, kRedo});
  return seeds;
}

bool WriteSeeds(const std::filesystem::path& dir, const Seeds& seeds) {
  // The directory and any missing parents are created. An existing one is reused, and files of the
  // same name are overwritten.
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed through the write, so this one check covers both. It
    // stops at the first failure, and files already written stay.
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit codes are 2 for wrong usage, 1 when a seed cannot be written, and 0 otherwise.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  // Every seed set is built before anything is written. The first member of each pair names the
  // target's subdirectory.
  const std::pair<const char*, Seeds> targets[] = {
      {"gif", GifSeeds()}, {"clipboard", ClipboardSeeds()}, {"bmp", BmpSeeds()},
      {"icon", IconSeeds()}, {"ani", AniSeeds()}, {"reduction", ReductionSeeds()}, {"command", CommandSeeds()},
  };
  size_t total = 0;
  for (const auto& [target, seeds] : targets) {
    if (!WriteSeeds(out / target, seeds)) return 1;
    // The total counts seeds over all targets.
    total += seeds.size();
  }
  std::printf("%zu seeds written to %s\n", total, out.c_str());
  return 0;
}
