// Read-only access to the numbered interface texts (101 to 300) for the
// libraries below the application.
//
// The texts themselves belong to the application (app/interface_texts.h),
// which installs itself as the provider at start-up; until a provider is
// installed every text reads as empty.
#pragma once

#include <functional>
#include <string>

namespace uitext {

constexpr int kFirstText = 101;
constexpr int kLastText = 300;

// The text of a number; an unknown number gives an empty text. Never fails.
std::string InterfaceText(int number);
// Replaces where texts come from; an empty function leaves every text empty.
void InstallProvider(std::function<std::string(int)> provider);

}  // namespace uitext
