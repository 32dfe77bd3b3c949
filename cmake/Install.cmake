# `cmake --install` (CMAKE_INSTALL_PREFIX and DESTDIR honoured):
#
#   bin/vesk-host, bin/vesk-settings
#   lib/kestrix/        the plug-in KestrixPlugin.zqx and the SDK libraries it and the
#                       programs link, found through RUNPATH ($ORIGIN/../lib/kestrix);
#                       vesk-host looks here for the plug-in when none is beside it
#   share/doc/kestrix/  README.md and examples/
#   the systemd unit kestrix-guard@.service, its system user (sysusers.d) and the
#   logrotate snippet, in the folders below.

include(GNUInstallDirs)

# Relative folders are under the prefix given at install time (STRING, which CMake
# leaves relative where a PATH given on the command line would be made absolute).
set(KESTRIX_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the systemd unit kestrix-guard@.service is installed")
set(KESTRIX_SYSUSERS_DIR "lib/sysusers.d" CACHE STRING
    "Where the systemd-sysusers file of the kestrix-guard user is installed")
set(KESTRIX_LOGROTATE_DIR "/etc/logrotate.d" CACHE PATH
    "Where the logrotate snippet kestrix-guard is installed")
set(KESTRIX_CONFIG_DIR "/etc/kestrix" CACHE PATH
    "The folder of the bots' folders (account, password, settings) that the unit reads")

set(kestrix_plugin_dir lib/kestrix)

install(TARGETS vesk-host vesk-settings RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set_target_properties(vesk-host vesk-settings PROPERTIES INSTALL_RPATH "$ORIGIN/../${kestrix_plugin_dir}")
install(TARGETS KestrixPlugin LIBRARY DESTINATION ${kestrix_plugin_dir})
set_target_properties(KestrixPlugin PROPERTIES INSTALL_RPATH "$ORIGIN")
if(KESTRIX_SDK_DIR STREQUAL "")
    install(TARGETS vesk_data vesk_xml vesk_plugin LIBRARY DESTINATION ${kestrix_plugin_dir})
    set_target_properties(vesk_data vesk_xml vesk_plugin PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(FILES README.md DESTINATION share/doc/kestrix)
install(DIRECTORY examples/ DESTINATION share/doc/kestrix/examples)

# The unit names the installed vesk-host, under the prefix that `cmake --install --prefix`
# may change: it is written at install time.
set(kestrix_unit ${CMAKE_BINARY_DIR}/packaging/kestrix-guard@.service)
install(CODE "
    set(KESTRIX_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(KESTRIX_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/share/doc/kestrix\")
    set(KESTRIX_CONFIG_DIR \"${KESTRIX_CONFIG_DIR}\")
    configure_file(${PROJECT_SOURCE_DIR}/packaging/kestrix-guard@.service.in ${kestrix_unit} @ONLY)
")
install(FILES ${kestrix_unit} DESTINATION ${KESTRIX_SYSTEMD_UNIT_DIR})
install(FILES packaging/kestrix-guard.sysusers DESTINATION ${KESTRIX_SYSUSERS_DIR}
        RENAME kestrix-guard.conf)
install(FILES packaging/kestrix-guard.logrotate DESTINATION ${KESTRIX_LOGROTATE_DIR}
        RENAME kestrix-guard)
