// Read-only access to the numbered interface texts (101 to 300).
//
// The libraries read texts by number; the application shell decides where
// they come from (the built-in table, or the language file) by installing a
// provider at start-up. Until then the built-in texts are read.
#pragma once

#include <functional>
#include <string>

namespace uitext {

constexpr int kFirstText = 101;
constexpr int kLastText = 300;

// The text of a number; an unknown number gives an empty text. Never fails.
std::string InterfaceText(int number);
// The built-in text of a number (empty for numbers without one).
std::string BuiltInText(int number);
// Replaces where texts come from; an empty function restores the built-in table.
void InstallProvider(std::function<std::string(int)> provider);

}  // namespace uitext
