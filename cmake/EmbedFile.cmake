# Writes a C++ source that holds the bytes of a file, for a file the program
# carries inside itself (the web page's style sheet and script):
#
#   cmake -DINPUT=page.css -DOUTPUT=page_css.cpp -DFUNCTION=pageStyleSheet -P EmbedFile.cmake
#
# The source defines `std::string_view covescope::FUNCTION()`, the file's
# bytes exactly. Every byte is written as a character literal '\xNN', so no
# content of the file can end or change the C++ text around it; one '\0'
# follows them, so that an empty file still makes a valid array, and is left
# out of the view.
foreach(variable INPUT OUTPUT FUNCTION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "EmbedFile.cmake: -D${variable}=... is required")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
# Sixteen bytes a line, then each byte as a character literal.
string(REGEX REPLACE "(................................)" "\\1\n    " hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1', " bytes "${hex}")
string(REGEX REPLACE ", \n" ",\n" bytes "${bytes}")

get_filename_component(name "${INPUT}" NAME)
set(text "// Made from ${name} by cmake/EmbedFile.cmake when the program is built.
#include <string_view>

namespace covescope {

namespace {

constexpr char BYTES[] = {
    ${bytes}'\\0'};

}  // namespace

std::string_view ${FUNCTION}() { return {BYTES, sizeof BYTES - 1}; }

}  // namespace covescope
")
# Rewritten only when it changes, so that nothing is compiled again for nothing.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${text}" @ONLY)
