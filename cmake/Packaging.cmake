# Where the installed files go, and the Debian package made from them: `cpack -G DEB` in the
# build folder writes zwingel_<version>_<arch>.deb. Included before the folders, so that their
# install rules see these settings.
include(GNUInstallDirs)

# The compression library belongs to the program alone: it goes into a folder of its own, out of
# the system linker's search path, where no other package can clash with it. On Debian that is
# the multiarch folder's zwingel/ whatever the prefix, which also tells CPack that the package
# needs no ldconfig call (it adds one for anything directly below lib/).
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(ZWINGEL_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/zwingel)
else()
  set(ZWINGEL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/zwingel)
endif()

# Folders the install creates get 0755 whatever the umask of the one who builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Installs a file gzip-compressed, as Debian keeps manual pages and changelogs: best compression
# and no name or time stamp in the header, so that two builds give the same bytes.
function(zwingel_install_gzipped file destination)
  get_filename_component(name ${file} NAME)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  execute_process(COMMAND gzip -9 -n -c ${file} OUTPUT_FILE ${compressed}
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()

# What every Debian package carries besides the program: the copyright notice, the changelog,
# and the one lintian override, explained in that file.
set(debian_dir ${CMAKE_CURRENT_LIST_DIR}/debian)
install(FILES ${debian_dir}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zwingel)
zwingel_install_gzipped(${debian_dir}/changelog ${CMAKE_INSTALL_DATADIR}/doc/zwingel)
install(FILES ${debian_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME zwingel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zwingel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Zwingel maintainers <maintainers@users.noreply.c-seed-447421ab.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gzip tool for the desktop with a German user interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Zwingel compresses a file into a gzip file beside it and turns a gzip file
back into the file it holds, checked against its CRC-32 and length, never over
an existing file, and checks gzip files without unpacking them. The file
manager offers it for gzip files; Dolphin's context menu offers 'Compress
with Zwingel' for any file and 'Check with Zwingel' for gzip files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps finds the system libraries behind the program and the compression library and
# writes Depends from them (libarchive13 for the tar layer among them); the compression library
# itself comes with the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's pictures and icon are SVG files, which Qt reads through its SVG image plugin: no
# library link names it, so dpkg-shlibdeps cannot find it, and without it every picture is blank.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
# The desktop's own file dialog: Qt loads its GTK platform theme by itself on GNOME-like desktops
# (Plasma brings its own), and the portal theme where it is asked for (QT_QPA_PLATFORMTHEME=
# xdgdesktopportal, or in a sandbox). Without them the window falls back to Qt's own dialog.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-gtk-platformtheme, qt6-xdgdesktopportal-platformtheme")

include(CPack)
