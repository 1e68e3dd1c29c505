# The program's resources: help pages, icons and the desktop entry.
# Help pages go to <build>/help beside the executables, so the program built in
# place finds them as the installed one finds share/quenbar/help.
set(QUENBAR_RESOURCES ${CMAKE_SOURCE_DIR}/resources)

file(GLOB help_files CONFIGURE_DEPENDS
  ${QUENBAR_RESOURCES}/help/*.html ${QUENBAR_RESOURCES}/help/*.css ${QUENBAR_RESOURCES}/help/*.png)
set(help_copies "")
foreach(file IN LISTS help_files)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/help/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${CMAKE_BINARY_DIR}/help/${name}
    DEPENDS ${file} VERBATIM)
  list(APPEND help_copies ${CMAKE_BINARY_DIR}/help/${name})
endforeach()
add_custom_target(quenbar_help ALL DEPENDS ${help_copies})

# The icon: a small drawing for 16 and 32 pixels, a detailed one from 48 up.
set(QUENBAR_ICON_SIZES 16 32 48 64 128 256)
set(icon_pngs "")
foreach(size IN LISTS QUENBAR_ICON_SIZES)
  list(APPEND icon_pngs ${QUENBAR_RESOURCES}/icons/quenbar-${size}.png)
endforeach()

if(QUENBAR_GUI)
  # The frame window's icons are built into the program.
  set(icon_data ${CMAKE_BINARY_DIR}/generated/FrameIconData.inc)
  add_custom_command(OUTPUT ${icon_data}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${icon_data} "-DINPUTS=${icon_pngs}"
      -P ${CMAKE_SOURCE_DIR}/cmake/EmbedIcons.cmake
    DEPENDS ${icon_pngs} ${CMAKE_SOURCE_DIR}/cmake/EmbedIcons.cmake VERBATIM)
  target_sources(quenbar_window PRIVATE ${icon_data})
  target_include_directories(quenbar_window PRIVATE ${CMAKE_BINARY_DIR}/generated)
endif()

install(FILES ${help_files} DESTINATION share/quenbar/help)
install(FILES ${QUENBAR_RESOURCES}/quenbar.desktop DESTINATION share/applications)
foreach(size IN LISTS QUENBAR_ICON_SIZES)
  install(FILES ${QUENBAR_RESOURCES}/icons/quenbar-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME quenbar.png)
endforeach()
install(FILES ${QUENBAR_RESOURCES}/icons/quenbar.svg DESTINATION share/icons/hicolor/scalable/apps)
