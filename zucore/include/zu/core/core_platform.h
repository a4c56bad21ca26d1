#pragma once
// The names this build gives its platform, in identity lines and version texts.
namespace zu {
inline constexpr const char* PLATFORM_ID = "linux-x64";
inline constexpr const char* PLATFORM_NAME = "Linux";
}  // namespace zu
