// Who the application is. The Windows resource script reads the same values, and the resource
// compiler understands only the preprocessor, hence the macros; C++ code uses the constants. The
// build files read the macros too (cmake/Identity.cmake), so each stays one plain string literal.
#pragma once

#define VANTREL_PRODUCT_NAME "Vantrel"
// Who publishes the program: the version resource's company, the installers' publisher.
#define VANTREL_PUBLISHER "Vantrel"
#define VANTREL_VERSION "1.0.0"
#define VANTREL_IDENTIFIER "com.vantrel.desktop"
#define VANTREL_DESCRIPTION "Vantrel desktop wrapper"
#define VANTREL_PACKAGE_NAME "vantrel-desktop"

#ifndef RC_INVOKED

#include <string_view>

namespace vantrel {

inline constexpr std::string_view PRODUCT_NAME = VANTREL_PRODUCT_NAME;
/// A semantic version (https://semver.org/); parsed when the configuration is created.
inline constexpr std::string_view VERSION = VANTREL_VERSION;
/// Reverse-domain identifier; names the web view's data folder.
inline constexpr std::string_view IDENTIFIER = VANTREL_IDENTIFIER;
inline constexpr std::string_view DESCRIPTION = VANTREL_DESCRIPTION;
/// Stands for the executable's name, which the configuration leaves unset.
inline constexpr std::string_view PACKAGE_NAME = VANTREL_PACKAGE_NAME;

}  // namespace vantrel

#endif  // RC_INVOKED
