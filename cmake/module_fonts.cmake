# The fonts installed with the module, listed in `list_file` (cmake/module_fonts.list): each
# file of Debian's font packages copied into the data folder `destination` under its name
# there, links resolved. A file missing from the system stops the configure step, naming the
# packages to install, rather than build a module whose standard fonts measure differently
# and whose text insertion finds no font. Editing the list reconfigures the build.
function(qv_install_module_fonts list_file destination)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines REGEX "^[^#]")
  set(missing)
  foreach(line ${lines})
    separate_arguments(fields UNIX_COMMAND "${line}")
    list(GET fields 0 package)
    list(GET fields 1 installed)
    list(GET fields 2 system_file)
    if(NOT EXISTS ${system_file})
      list(APPEND missing ${package})
      continue()
    endif()
    file(REAL_PATH ${system_file} target)
    get_filename_component(folder ${installed} DIRECTORY)
    get_filename_component(name ${installed} NAME)
    install(FILES ${target} DESTINATION ${destination}/${folder} RENAME ${name})
  endforeach()
  if(missing)
    list(REMOVE_DUPLICATES missing)
    list(JOIN missing " " packages)
    message(FATAL_ERROR "The module installs fonts from Debian's font packages, and these are not installed: "
                        "${packages}. Install them (apt-get install ${packages}), or run scripts/bootstrap.sh.")
  endif()
endfunction()
