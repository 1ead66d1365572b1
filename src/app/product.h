// The program's name as the windows and texts show them. Its version comes
// from the build's project version alone (BuildVersion and AppTitle in
// app/startup.h).
#pragma once

namespace app {

inline constexpr const char* kAppProductName = "Deverovu";
// The maker's home page.
inline constexpr const char* kHomePage = "https://www.tolvane.example/deverovu/";

}  // namespace app
