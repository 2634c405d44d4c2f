# Build-time step of harbinet_layer_walls: reads the files of one target (WALLS names the file
# that lists them, with the folders they may include) and fails on the first include of a
# project folder the target does not build on. Both spellings count, `#include "Store/…"` and
# `#include <Store/…>`, and an include that climbs out of a folder (`..`) is refused outright:
# it could name any folder from anywhere.
cmake_minimum_required(VERSION 3.25)
include("${WALLS}")
set(failed FALSE)
foreach(source IN LISTS sources)
  file(RELATIVE_PATH where "${ROOT}" "${source}")
  file(STRINGS "${source}" climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  foreach(line IN LISTS climbing)
    message(SEND_ERROR "${where}: ${line} climbs out of its folder: name the header from the source root")
    set(failed TRUE)
  endforeach()
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${pattern}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"<]*[\"<](([^\">]+)/)?[^/\">]+[\">].*$" "\\2" included_folder "${line}")
    if(NOT included_folder IN_LIST allowed)
      message(SEND_ERROR "${where}: ${line} runs against the layers: ${folder} (${target}) may use only ${allowed}")
      set(failed TRUE)
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "${target} includes a folder it does not build on")
endif()
