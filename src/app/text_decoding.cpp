/*
 * Turns a text file's bytes into UTF-8 with "\n" line ends. DecodeTextFile picks the encoding from
 * a byte-order mark, otherwise takes valid UTF-8 as it is, otherwise decodes as GB18030. Broken
 * sequences become U+FFFD.
 */
#include "app/text_decoding.h"

#include <errno.h>
#include <glib.h>
#include <iconv.h>

#include <cstring>

namespace app {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The size is checked first, so data shorter than the prefix is never compared.
bool StartsWith(const uint8_t* data, size_t size, const char* prefix, size_t n) {
  return size >= n && std::memcmp(data, prefix, n) == 0;
}

// Converts to UTF-8 with iconv; a sequence that does not decode becomes one
// U+FFFD and decoding goes on after `unit` bytes.
std::string Convert(const char* from, const uint8_t* data, size_t size, size_t unit) {
  std::string out;
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: keep the ASCII bytes, mark the others.
    for (size_t i = 0; i < size; ++i) {
      if (data[i] < 0x80) out.push_back(static_cast<char>(data[i])); else out += kReplacement;
    }
    return out;
  }
  char* in = const_cast<char*>(reinterpret_cast<const char*>(data));
  size_t inLeft = size;
  char buffer[4096];
  // A UTF-16LE body of 5 bytes decodes two characters; then EINVAL on the last byte adds one
  // U+FFFD and stops the loop.
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (r != static_cast<size_t>(-1)) continue;
    // E2BIG only means the buffer is full; its output was already appended, so the next pass goes
    // on with an empty buffer.
    if (errno == E2BIG) continue;
    out += kReplacement;
    if (errno == EILSEQ) {
      // unit is 2 for UTF-16 and 1 for GB18030; the converter's shift state is reset before
      // decoding goes on.
      const size_t skip = inLeft < unit ? inLeft : unit;
      in += skip;
      inLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else {
      break;  // EINVAL: the input ends inside a sequence
    }
  }
  iconv_close(cd);
  return out;
}

// Bytes that claim to be UTF-8 but hold broken sequences: those become U+FFFD.
std::string RepairUtf8(const uint8_t* data, size_t size) {
  if (IsUtf8(data, size)) return std::string(reinterpret_cast<const char*>(data), size);
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    // NUL bytes split the input and are copied back between the repaired runs, so they are kept.
    if (i < size && data[i] != 0) continue;
    gchar* valid = g_utf8_make_valid(reinterpret_cast<const char*>(data + start), static_cast<gssize>(i - start));
    out += valid;
    g_free(valid);
    if (i < size) out.push_back('\0');
    start = i + 1;
  }
  return out;
}

std::string UnifyLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    // CR LF becomes one LF and a lone CR becomes LF, so "a\r\r\nb" gives "a\n\nb".
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace

bool IsUtf8(const uint8_t* data, size_t size) {
  // g_utf8_validate_len refuses NUL bytes, so validate the runs between them.
  size_t start = 0;
  // i == size ends the last run; empty input and input made only of NULs count as valid.
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != 0) continue;
    if (i > start && !g_utf8_validate_len(reinterpret_cast<const char*>(data + start), i - start, nullptr)) return false;
    start = i + 1;
  }
  return true;
}

std::string DecodeTextFile(const uint8_t* data, size_t size) {
  std::string text;
  // Marks are checked before the content, and each mark's bytes are left out of the decoded text.
  if (StartsWith(data, size, "\xEF\xBB\xBF", 3)) {
    text = RepairUtf8(data + 3, size - 3);
  } else if (StartsWith(data, size, "\xFF\xFE", 2)) {
    text = Convert("UTF-16LE", data + 2, size - 2, 2);
  } else if (StartsWith(data, size, "\xFE\xFF", 2)) {
    text = Convert("UTF-16BE", data + 2, size - 2, 2);
  } else if (StartsWith(data, size, "\x84\x31\x95\x33", 4)) {
    text = Convert("GB18030", data + 4, size - 4, 1);
  } else if (IsUtf8(data, size)) {
    text.assign(reinterpret_cast<const char*>(data), size);
  } else {
    text = Convert("GB18030", data, size, 1);
  }
  return UnifyLineEnds(text);
}

}  // namespace app
