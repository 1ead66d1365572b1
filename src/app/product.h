// The program's name and version as the windows and texts show them.
#pragma once

namespace app {

inline constexpr const char* kAppProductName = "Deverovu";
// The product name, a space and the version (major.minor; the revision only
// when above 0).
inline constexpr const char* kAppTitle = "Deverovu 2.6";
// The maker's home page.
inline constexpr const char* kHomePage = "https://www.tolvane.example/deverovu/";

}  // namespace app
