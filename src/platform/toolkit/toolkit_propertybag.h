// The store of a control's design-time properties, and the picture value
// some of them hold.
//
// Rules of the store: writing a value equal to the write default stores
// nothing (and drops what an earlier write of the same key left, so a key
// always reflects its last write); writing with no default always stores;
// reading a missing key gives the read default. Values are kept as they were
// written: a control's load path applies them without its setters' range rules.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/draw/gdi.h"

namespace toolkit {

// A picture value (an icon): premultiplied B, G, R, A bytes, top row first,
// stride width x 4.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;
};
using PictureRef = std::shared_ptr<const Picture>;

// Draws a picture scaled to (x, y, w, h) over the bitmap selected into a
// device context, with its own transparency (bilinear scaling). The
// position may be fractional. False when nothing could be drawn.
bool DrawPicture(gdi::HDC dc, const Picture& picture, double x, double y, double w, double h);

using PropertyValue = std::variant<std::monostate, bool, int64_t, std::string, gdi::Font, PictureRef>;

class PropertyBag {
 public:
  // `writeDefault` monostate means "no default": always stored.
  void WriteProperty(const std::string& name, const PropertyValue& value,
                     const PropertyValue& writeDefault = std::monostate{});
  PropertyValue ReadProperty(const std::string& name, const PropertyValue& readDefault = std::monostate{}) const;

  bool Contains(const std::string& name) const { return values_.count(name) != 0; }
  size_t Size() const { return values_.size(); }

  // Typed reads: the stored value converted (numbers <-> Booleans as the
  // classic store does: non-zero is True, True is -1), else the default.
  bool ReadBool(const std::string& name, bool readDefault) const;
  int64_t ReadLong(const std::string& name, int64_t readDefault) const;
  std::string ReadString(const std::string& name, const std::string& readDefault) const;
  gdi::Font ReadFont(const std::string& name, const gdi::Font& readDefault) const;
  PictureRef ReadPicture(const std::string& name) const;

  // Names in the order they were first written (for tests and dumps).
  const std::vector<std::string>& WriteOrder() const { return order_; }

 private:
  std::map<std::string, PropertyValue> values_;
  std::vector<std::string> order_;
};

bool SameValue(const PropertyValue& a, const PropertyValue& b);

}  // namespace toolkit
