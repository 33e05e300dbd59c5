/*
 * Turns the screen into an 8-bit indexed PNG with optional text notes, and reads such a picture
 * back, both through libpng. Any libpng error, on either side, ends in Quiet, which jumps back to
 * the setjmp of the running call; that branch frees the library's structures and fills in the
 * error text. On the way out, the encoded bytes pass through WriteBytes into the stream of an
 * OutputFile, and Sink carries a failed write's errno across the jump. The target changes only at
 * the final Commit, so an early return just lets the destructor remove the temporary file.
 */
#include "run/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "run/output_file.h"

namespace run {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The library's complaints end the write quietly: the one line the program prints says why.
[[noreturn]] void Quiet(png_structp png, png_const_charp) {
  // Must not return, as libpng does not expect to go on after an error; the 1 makes setjmp yield
  // nonzero.
  png_longjmp(png, 1);
}
void NoWarning(png_structp, png_const_charp) {}

// Where the picture goes, and why a write of it failed (errno; 0 while none did).
struct Sink {
  std::FILE* stream;
  int error = 0;
};
void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
  Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, sink->stream) != length) {
    // Stored before png_error, which never comes back here.
    sink->error = errno != 0 ? errno : EIO;
    png_error(png, "write");
  }
}
void FlushBytes(png_structp png) {
  Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (std::fflush(sink->stream) != 0) {
    sink->error = errno != 0 ? errno : EIO;
    png_error(png, "flush");
  }
}

}  // namespace

bool WritePng(const platform::Screen& screen, const std::string& path, std::string& error,
              const Notes& text) {
  // Written beside the path and renamed onto it whole: a failed write leaves an old picture.
  OutputFile file;
  if (!file.Create(path, error)) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Quiet, NoWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers both allocations: without `png`, `info` is null too.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = path + ": out of memory for the picture";
    return false;
  }
  // The text chunks, made before the library can jump back past them on a failed write: they
  // point into `values`, which outlives the write.
  std::vector<std::string> values;
  // Filled completely before the next loop takes pointers, since a growing vector would move its
  // strings.
  for (const Note& n : text) values.push_back(OneLine(n.value));
  std::vector<png_text> chunks(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    png_text& chunk = chunks[i];
    const bool ascii = TextChunkIsAscii(values[i]);
    // Plain ASCII goes into a tEXt chunk, anything else into iTXt, which holds UTF-8; each kind
    // has its own length field, and the other stays 0.
    chunk.compression = ascii ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
    chunk.key = const_cast<png_charp>(text[i].key.c_str());
    chunk.text = values[i].data();
    chunk.text_length = ascii ? values[i].size() : 0;
    chunk.itxt_length = ascii ? 0 : values[i].size();
    chunk.lang = nullptr;
    chunk.lang_key = nullptr;
  }
  Sink sink{file.stream()};
  // A jump here skips destructors, so whatever owns memory is made above this point, and `png` and
  // `info` are not changed below it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error =
        path + ": " + (sink.error != 0 ? std::strerror(sink.error) : "cannot write the picture");
    return false;
  }
  png_set_write_fn(png, &sink, WriteBytes, FlushBytes);
  png_set_IHDR(png, info, platform::Screen::kWidth, platform::Screen::kHeight, 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    // The cast keeps the low byte: 0x12AB34 gives red 0x12, green 0xAB (from 0x12AB) and blue
    // 0x34.
    palette[i].red = static_cast<png_byte>(platform::kPalette[i] >> 16);
    palette[i].green = static_cast<png_byte>(platform::kPalette[i] >> 8);
    palette[i].blue = static_cast<png_byte>(platform::kPalette[i]);
  }
  png_set_PLTE(png, info, palette, 16);
  // Set before png_write_info, so that the notes are written ahead of the pixels.
  if (!chunks.empty()) png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
  png_write_info(png, info);
  for (int y = 0; y < platform::Screen::kHeight; ++y)
    png_write_row(png, const_cast<png_bytep>(screen.Pixels() + y * platform::Screen::kWidth));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a full disk can still fail the picture here.
  return file.Commit(error);
}

// `indices` is untouched until the format has been accepted, but may be partly filled if a row
// then fails; `text` changes only after the whole picture was read.
bool ReadPng(const std::string& path, std::vector<std::uint8_t>& indices, std::string& error,
             Notes* text) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Quiet, NoWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = path + ": out of memory for the picture";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": not a readable PNG";
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  // Nothing is converted, so this check is also what guarantees that a row fits the kWidth bytes
  // given to it below.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
      png_get_bit_depth(png, info) != 8 ||
      png_get_image_width(png, info) != platform::Screen::kWidth ||
      png_get_image_height(png, info) != platform::Screen::kHeight) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": not an 8-bit indexed picture of the screen";
    return false;
  }
  indices.assign(static_cast<std::size_t>(platform::Screen::kWidth) * platform::Screen::kHeight, 0);
  for (int y = 0; y < platform::Screen::kHeight; ++y)
    png_read_row(png, indices.data() + y * platform::Screen::kWidth, nullptr);
  // Also gathers text chunks that come after the pixels, so it precedes png_get_text.
  png_read_end(png, info);
  if (text != nullptr) {
    text->clear();
    png_textp chunks = nullptr;
    const int count = png_get_text(png, info, &chunks, nullptr);
    for (int i = 0; i < count; ++i) {
      // Both iTXt kinds, compressed or not, have values from this constant up and keep their
      // length in itxt_length.
      const std::size_t length = chunks[i].compression >= PNG_ITXT_COMPRESSION_NONE
                                     ? chunks[i].itxt_length
                                     : chunks[i].text_length;
      // Copied, because the chunks belong to `info` and go with it below.
      text->push_back({chunks[i].key, std::string(chunks[i].text, length)});
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace run
