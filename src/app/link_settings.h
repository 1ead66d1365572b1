// The two outside links of the program, kept in the settings file so that a
// user (or a test) can point them elsewhere or switch them off: the maker's
// web page (the product label, the notes window, the browser view) and the
// feedback mail address (the notes window). A missing value gives the
// built-in default; an empty value means no link.
//
// They live in a group of their own beside the composition settings: the
// reset of those (first start, upgrade, F10) must not turn a link the user
// switched off back on.
#pragma once

#include <string>

namespace app {

inline constexpr const char* kLinksKeyPath = "Software\\Tolvane\\Deverovu\\Links";
inline constexpr const char* kMakerPageKey = "MakerPage";
inline constexpr const char* kFeedbackMailKey = "FeedbackMail";
inline constexpr const char* kDefaultFeedbackMail = "feedback@example.org";

std::string MakerPage();
std::string FeedbackMail();

}  // namespace app
