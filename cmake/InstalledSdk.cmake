# Imported targets for a plug-in SDK installed under KESTRIX_SDK_DIR, with the same
# names as the targets that sdk/ builds.
foreach(library plugin data xml)
    find_library(VESK_${library}_LIBRARY vesk_${library} PATHS ${KESTRIX_SDK_DIR}/lib
                 NO_DEFAULT_PATH REQUIRED)
endforeach()
find_library(VESK_host_LIBRARY vesk_host PATHS ${KESTRIX_SDK_DIR}/lib NO_DEFAULT_PATH REQUIRED)
find_path(VESK_INCLUDE_DIR vesk_plugin.h PATHS ${KESTRIX_SDK_DIR}/include NO_DEFAULT_PATH
          REQUIRED)
find_path(VESK_HOST_INCLUDE_DIR vesk_host.h PATHS ${KESTRIX_SDK_DIR}/include/host
          NO_DEFAULT_PATH REQUIRED)

foreach(library plugin data xml)
    add_library(Vesk::${library} SHARED IMPORTED)
    set_target_properties(Vesk::${library} PROPERTIES
        IMPORTED_LOCATION ${VESK_${library}_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${VESK_INCLUDE_DIR}
        INTERFACE_LINK_LIBRARIES Qt5::Core)
endforeach()
set_property(TARGET Vesk::plugin APPEND PROPERTY INTERFACE_LINK_LIBRARIES Vesk::data)

add_library(Vesk::host STATIC IMPORTED)
set_target_properties(Vesk::host PROPERTIES
    IMPORTED_LOCATION ${VESK_host_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${VESK_HOST_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES "Vesk::plugin;Vesk::data;Vesk::xml")
