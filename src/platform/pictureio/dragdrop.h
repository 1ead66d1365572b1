// File names and pictures dropped on or pasted into the program.
//
// Both arrive as a "text/uri-list": one URI a line, lines starting with "#"
// are comments. Local "file:" URIs become file names (percent escapes
// decoded); every other URI (other schemes, files on another host, malformed
// ones) is skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace dragdrop {

// What a drop delivered: the data of its "text/uri-list" target (the toolkit's
// drop handler fills it) and the object's list of file names.
struct DataObject {
  bool hasUriList = false;
  std::string uriList;
  std::vector<std::string> Files;
};

// The local file names of a text/uri-list, in order.
std::vector<std::string> FileNamesFromUriList(std::string_view uriList);

// Reads the clipboard's "text/uri-list" data. False when the toolkit has no
// display open or the clipboard holds no such data.
bool ClipboardUriList(std::string& uriList);

// The picture on the clipboard (a new reference, to be given back with
// ReleasePicture), or nullptr when the toolkit has no display open (as in
// the unit tests) or the clipboard holds no picture.
GdkPixbuf* ClipboardPicture();
void ReleasePicture(GdkPixbuf* picture);

}  // namespace dragdrop
