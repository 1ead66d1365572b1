// What the window manager's frame shows of a window's title, for window
// tests of this process's own windows: the columns of its title bar that
// hold ink, and the same for a wide window of the same title, which shows
// the whole title. A frame that cuts its title (an ellipsis in place of
// some letters) shows fewer.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace testutil {

// The columns of a window's title bar that hold ink (its icon, buttons and
// title): a pixel there that differs from the most common colour of its
// row. -1 when the bar cannot be seen.
int TitleBarInk(GtkWidget* window);

// Whether a window's title bar is drawn and at rest: true once two looks
// in a row see the same ink there (the window manager draws a frame after
// it maps it, and again when it becomes active or changes size). The ink
// then is in `ink`.
struct TitleBarAtRest {
  bool operator()(GtkWidget* window) {
    const int now = TitleBarInk(window);
    const bool same = now > 0 && now == ink;
    ink = now;
    return same;
  }
  int ink = -1;
};

// The title bar's ink of a dialog of this title 600 pixels wide, while it is
// the active window and its title bar at rest (-1 when it could not be
// seen).
int WideTitleInk(const std::string& title);

// Runs the main loop until no window of this title is on screen any more
// (the window manager has let a destroyed dialog go); false after `ms`
// milliseconds (times kPatience). The title is matched whole, as a regular
// expression.
bool WaitTitleGone(const std::string& title, int ms);

// Runs `run`, which shows a modal dialog and runs that dialog's loop. From
// inside the loop, once a top-level window for which `which` holds is the
// active window and `ready` (when given) holds for it, calls `look` with
// it and answers it with `response`. False when that did not come within
// `ms` milliseconds (times kPatience); a window that `which` accepts is
// then answered all the same.
bool LookAtModalDialog(const std::function<void()>& run, const std::function<bool(GtkWidget*)>& which,
                       const std::function<void(GtkWidget*)>& look, int response, int ms,
                       const std::function<bool(GtkWidget*)>& ready = nullptr);

}  // namespace testutil
