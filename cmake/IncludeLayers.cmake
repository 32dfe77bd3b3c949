# Checks the include graph of the source tree: run with
#   cmake -DSOURCE_DIR=<root> -P IncludeLayers.cmake
#
# - Project headers are included by their folder from the root ("guard/notices.h"); only
#   the SDK's own headers (vesk_*.h) go by bare name, as an installed SDK offers them.
# - The plug-in's floors include downwards only: plugin/ (the glue) may include guard/,
#   registers/, services/ and list_text/; guard/ may include registers/, services/ and
#   list_text/; registers/ may include services/ and list_text/; services/ may include
#   list_text/, the lowest floor, which includes no other. None of them includes
#   anything outside the five floors but the SDK.
# - The host's floors include downwards only, and never the plug-in: host/io includes no
#   other floor; host/session includes host/io; host/replay, host/explain and host/live
#   include host/session and host/io, and not each other; host/cli may include them all,
#   and list_text/ and services/ to read the guarded rooms and the ban time as the
#   plug-in does.
#   host/explain also takes from services/ the log lines and setting keys it reads back,
#   headers of constants that the plug-in writes with.
#   The settings dialog uses the host's session and io floors and, of the plug-in's
#   floors, list_text/ alone: it loads the plug-in as the host does and links no copy.

cmake_minimum_required(VERSION 3.25)

set(allowed_plugin guard registers services list_text)
set(allowed_guard registers services list_text)
set(allowed_registers services list_text)
set(allowed_services list_text)
set(allowed_list_text)
set(allowed_host/io)
set(allowed_host/session host/io)
set(allowed_host/replay host/session host/io)
set(allowed_host/explain host/session host/io services)
set(allowed_host/live host/session host/io)
set(allowed_host/cli host/live host/explain host/replay host/session host/io list_text services)
set(allowed_settings_dialog host/session host/io list_text)
set(floors plugin guard registers services list_text
    host/io host/session host/replay host/explain host/live host/cli settings_dialog)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(faults)
foreach(source ${sources})
    if(source MATCHES "^build")
        continue()
    endif()
    # A floor is a top folder, or a folder of the host.
    string(REGEX MATCH "^(host/[^/]+|[^/]+)" floor ${source})
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
        string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
        if(NOT included MATCHES "/")
            if(NOT included MATCHES "^vesk_")
                list(APPEND faults "${source}: \"${included}\" is not included by its folder")
            endif()
            continue()
        endif()
        if(NOT floor IN_LIST floors)
            continue()
        endif()
        string(REGEX MATCH "^(host/[^/]+|[^/]+)" target ${included})
        if(target STREQUAL floor)
            continue()
        endif()
        if(NOT target IN_LIST allowed_${floor})
            list(APPEND faults "${source}: ${floor}/ must not include \"${included}\"")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n" report)
    message(FATAL_ERROR "include graph:\n${report}")
endif()
