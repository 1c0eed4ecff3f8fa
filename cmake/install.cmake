# What `cmake --install` (and so the package) puts in place: the shipped
# program, its desktop entry and its icons in the hicolor theme. Nothing of
# the tests or benchmarks is installed.
include(GNUInstallDirs)

install(TARGETS jottique RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Named by the application identifier: desktops look entries and icons up by it.
install(FILES ${PROJECT_SOURCE_DIR}/icons/jottique.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  RENAME ${manifest_identifier}.desktop)

# Each PNG the manifest bundles goes to the theme folder of its real size, read
# from the PNG header (width and height, 4 bytes each, from byte 16), since a
# file name like 128x128@2x.png does not say it.
foreach(icon IN LISTS manifest_icons)
  if(NOT icon MATCHES "\\.png$")
    continue()
  endif()
  file(READ ${PROJECT_SOURCE_DIR}/${icon} icon_header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${icon_header} 0 8 width_hex)
  string(SUBSTRING ${icon_header} 8 8 height_hex)
  math(EXPR icon_width "0x${width_hex}")
  math(EXPR icon_height "0x${height_hex}")
  install(FILES ${PROJECT_SOURCE_DIR}/${icon}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${icon_width}x${icon_height}/apps
    RENAME ${manifest_identifier}.png)
endforeach()
