// Decoding the bytes of a text file that people write by hand (the language
// file): the result is always valid UTF-8 with "\n" line ends.
//
// A leading byte-order mark picks the encoding (UTF-8, UTF-16 LE or BE,
// GB18030) and is dropped. Without one, bytes that are valid UTF-8 are taken
// as they are and anything else is read as GB18030, the Chinese code page the
// classic files were written in. The whole file is decoded before anything
// splits it: a GB18030 trail byte can be "\", "|" or ",". Bytes that do not
// decode become U+FFFD. Line ends CR LF and lone CR become LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace app {

std::string DecodeTextFile(const uint8_t* data, size_t size);

// True when the bytes are UTF-8 (NUL characters allowed).
bool IsUtf8(const uint8_t* data, size_t size);

}  // namespace app
