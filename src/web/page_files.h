// The web page's style sheet and script, src/web/page.css and src/web/page.js
// byte for byte: the build compiles them in (cmake/Embed.cmake), so that the
// page needs no file beside the program. The page writes each inside its
// element as it is, so neither may hold "</style" or "</script".
#pragma once

#include <string_view>

namespace covescope {

std::string_view pageStyleSheet();
std::string_view pageScript();

}  // namespace covescope
