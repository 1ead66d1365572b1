/*
 * Implements the property store and picture drawing declared in toolkit_propertybag.h. SameValue
 * decides whether two values match, and WriteProperty uses it to drop a write equal to its
 * default. Every typed read goes through ReadProperty and then converts the variant it gets.
 * DrawPicture wraps a picture's bytes in a cairo surface and paints it scaled into a device
 * context.
 */
#include "platform/toolkit/toolkit_propertybag.h"

#include <algorithm>

namespace toolkit {

bool SameValue(const PropertyValue& a, const PropertyValue& b) {
  // An empty value never matches anything, itself included, so a write whose default is empty is
  // always stored.
  if (std::holds_alternative<std::monostate>(a) || std::holds_alternative<std::monostate>(b)) return false;
  // Numbers and Booleans compare by value across the two kinds.
  auto number = [](const PropertyValue& v, int64_t& out) {
    if (auto p = std::get_if<int64_t>(&v)) {
      out = *p;
      return true;
    }
    if (auto p = std::get_if<bool>(&v)) {
      // True counts as -1, so SameValue(true, int64_t{-1}) is true and SameValue(true, int64_t{1})
      // is false.
      out = *p ? -1 : 0;
      return true;
    }
    return false;
  };
  int64_t na = 0, nb = 0;
  if (number(a, na) && number(b, nb)) return na == nb;
  if (a.index() != b.index()) return false;
  // shared_ptr equality compares pointers: two pictures with identical pixels in separate
  // allocations do not match.
  if (auto pa = std::get_if<PictureRef>(&a)) return *pa == std::get<PictureRef>(b);
  return a == b;
}

void PropertyBag::WriteProperty(const std::string& name, const PropertyValue& value,
                                const PropertyValue& writeDefault) {
  if (SameValue(value, writeDefault)) {
    // The name stays in order_, which records first writes and not the current contents.
    values_.erase(name);
    return;
  }
  // Rewriting a name keeps its first position in the write order.
  if (std::find(order_.begin(), order_.end(), name) == order_.end()) order_.push_back(name);
  values_[name] = value;
}

PropertyValue PropertyBag::ReadProperty(const std::string& name, const PropertyValue& readDefault) const {
  auto it = values_.find(name);
  return it == values_.end() ? readDefault : it->second;
}

bool PropertyBag::ReadBool(const std::string& name, bool readDefault) const {
  const PropertyValue v = ReadProperty(name);
  if (auto p = std::get_if<bool>(&v)) return *p;
  // Any non-zero number reads as true, so 1 and -1 both give true.
  if (auto p = std::get_if<int64_t>(&v)) return *p != 0;
  return readDefault;
}

int64_t PropertyBag::ReadLong(const std::string& name, int64_t readDefault) const {
  const PropertyValue v = ReadProperty(name);
  if (auto p = std::get_if<int64_t>(&v)) return *p;
  if (auto p = std::get_if<bool>(&v)) return *p ? -1 : 0;
  return readDefault;
}

std::string PropertyBag::ReadString(const std::string& name, const std::string& readDefault) const {
  const PropertyValue v = ReadProperty(name);
  if (auto p = std::get_if<std::string>(&v)) return *p;
  return readDefault;
}

gdi::Font PropertyBag::ReadFont(const std::string& name, const gdi::Font& readDefault) const {
  const PropertyValue v = ReadProperty(name);
  if (auto p = std::get_if<gdi::Font>(&v)) return *p;
  return readDefault;
}

PictureRef PropertyBag::ReadPicture(const std::string& name) const {
  const PropertyValue v = ReadProperty(name);
  if (auto p = std::get_if<PictureRef>(&v)) return *p;
  return nullptr;
}

bool DrawPicture(gdi::HDC dc, const Picture& picture, double x, double y, double w, double h) {
  if (picture.width <= 0 || picture.height <= 0 || w <= 0 || h <= 0) return false;
  // Rejects short pixel data: a 3 x 2 picture needs 24 bytes.
  if (picture.bgra.size() < static_cast<size_t>(picture.width) * picture.height * 4) return false;
  cairo_t* cr = gdi::CreateCairoContext(dc);
  if (cr == nullptr) return false;
  // The surface borrows the picture's bytes without copying them, so the picture must outlive it;
  // it is destroyed below before returning.
  cairo_surface_t* src = cairo_image_surface_create_for_data(const_cast<uint8_t*>(picture.bgra.data()),
                                                             CAIRO_FORMAT_ARGB32, picture.width, picture.height,
                                                             picture.width * 4);
  bool ok = cairo_surface_status(src) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_translate(cr, x, y);
    // Maps picture pixels onto the target box: a 16-pixel-wide picture drawn 32 wide scales by 2.
    cairo_scale(cr, w / picture.width, h / picture.height);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // Padding repeats the edge pixels, so bilinear sampling at the border does not blend in
    // transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, picture.width, picture.height);
    cairo_fill(cr);
    ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  }
  cairo_surface_destroy(src);
  cairo_destroy(cr);
  return ok;
}

}  // namespace toolkit
