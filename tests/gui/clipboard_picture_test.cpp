/*
 * Checks that a c32bppDIB loads a picture from the GTK clipboard: with only text there, the load
 * fails and the surface keeps its 2 x 2 size, while an opaque RGB pixbuf takes over its size and
 * pixels in BGRA order.
 */
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include "image/c32bppDIB.h"

namespace {

TEST(Clipboard, APictureOnTheClipboardLoads) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  c32bppDIB s;

  // Text only: no picture, the surface keeps its own.
  gtk_clipboard_set_text(clipboard, "no picture here", -1);
  ASSERT_TRUE(s.InitializeDIB(2, 2));
  EXPECT_FALSE(s.LoadPicture_ClipBoard());
  EXPECT_EQ(s.Width(), 2);

  // An opaque 5 x 3 picture with a red top-left pixel.
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 5, 3);
  // The fill takes RGBA, so each pixel is 0x20, 0x40, 0x60; the pixbuf has no alpha to keep the
  // FF.
  gdk_pixbuf_fill(picture, 0x204060FF);
  guchar* px = gdk_pixbuf_get_pixels(picture);
  px[0] = 255, px[1] = 0, px[2] = 0;
  gtk_clipboard_set_image(clipboard, picture);
  g_object_unref(picture);
  ASSERT_TRUE(s.LoadPicture_ClipBoard());
  ASSERT_EQ(s.Width(), 5);
  ASSERT_EQ(s.Height(), 3);
  const uint8_t* top = s.RowTop(0);
  EXPECT_EQ((std::vector<int>{top[0], top[1], top[2], top[3]}), (std::vector<int>{0, 0, 255, 255}));
  // Offset 16 is 4 pixels of 4 bytes, the last pixel of the bottom row, read back as blue, green,
  // red, alpha.
  const uint8_t* last = s.RowTop(2) + 16;
  EXPECT_EQ((std::vector<int>{last[0], last[1], last[2], last[3]}), (std::vector<int>{0x60, 0x40, 0x20, 255}));
  EXPECT_EQ(s.ImageType(), ImageTypes::OpaqueBitmap);
  gtk_clipboard_clear(clipboard);
}

}  // namespace
