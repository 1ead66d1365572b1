// Small file, path and temporary-file helpers used across the program.
//
// Paths use "/" as the separator. Texts are UTF-8 and compared byte for byte
// (so case-sensitively); positions inside a text never split a character,
// since every separator the callers use is a whole UTF-8 sequence.
//
// The helpers keep no state apart from the cached temporary folder and the
// private folder in which new temporary files are made.
#pragma once

#include <cstdint>
#include <string>

namespace modCommon {

// The application title (the product name); the default prefix of temporary
// file names is made from it. Tests may replace it.
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& title);

// The path of a special folder, given by its classic folder number as decimal
// text, without a trailing "/"; empty text when there is no such folder.
// "16" (and "0") is the desktop: the XDG desktop folder when one is set up and
// exists, otherwise the home folder. "5" documents and "39" pictures (XDG
// folders, home when missing), "40" the home folder. The window is not used.
std::string GetSpecialFolder(const void* window, const std::string& folderNumber);

// The system class of the program's old version test: 1 and 2 named two
// particular old systems, 0 every other one, which this platform is.
constexpr int16_t kWindowsVersionClass = 0;
int16_t GetWindowsVersion();

// Creates a new, empty temporary file (exclusively, mode 0600) and returns
// its path, or empty text on failure. The name is the first three characters
// of `prefix` (an empty prefix: of the application title followed by "TMP"),
// six random characters and ".TMP". When `folder` is not an existing folder
// the file is made in the program's private temporary folder (mode 0700,
// inside TempFolder()) and `folder` receives that folder's path with "/".
std::string CreateTempFile(const std::string& prefix, std::string& folder);

// Appends "/" when the last "/" of the path is not its last character; an
// empty path stays empty.
void AppendBackslash(std::string& path);
// The text with "/" appended unless it already ends in "/"; "" gives "/".
std::string AddBackslash(const std::string& text);

// The size of a regular file as short text: "1023B", "1.00KB", "1.50MB",
// "2.00GB" (two decimals rounded half away from zero, the locale's decimal
// separator). A missing or unreadable file counts 0 bytes.
std::string FileSizeText(const std::string& path);
// The same text for a byte count.
std::string SizeText(int64_t bytes);

// True when the path names a regular file (symbolic links followed). The
// name is taken literally: "*" and "?" are ordinary characters, dot-files
// count, and folders, devices and pipes do not.
bool FileExists(const std::string& path);
// True when the path names a folder ("/" appended first, so "" is the root).
bool FolderExists(const std::string& path);

// The text after the last occurrence of `separator` (counted from the
// separator's second character on, as the classic helper did); the whole
// text when it does not occur.
std::string TextAfterLast(const std::string& text, const std::string& separator);
// The text before the last occurrence of `separator` when fromEnd is -1,
// otherwise before the first; the whole text when it does not occur.
std::string TextBefore(const std::string& text, const std::string& separator, int16_t fromEnd);

// Parts of a path. With "." the last path component without its extension
// ("/a/b.c.png" gives "b.c", "/a.b/file" gives "file"); the result never holds
// a "/". With any other separator the text before its last occurrence
// ("/a/b.png" with "/" gives "/a"), or the whole path when it does not occur.
std::string GetPathPart(const std::string& path, const std::string& separator);

// The system temporary folder ($TMPDIR, else /tmp) with "/" appended; kept
// after the first successful call.
std::string TempFolder();

// Empties and removes the private temporary folder of CreateTempFile now,
// when this process made it: for a program that a signal is about to end
// (the folder would otherwise stay behind). Nothing when there is none.
void RemovePrivateTempFolder();

}  // namespace modCommon
