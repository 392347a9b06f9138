# Every library the build links, checked before anything compiles. A missing one stops the
# configure step naming the Debian packages to install, all of them at once, rather than a
# generic "package not found" or a link that fails once every unit has compiled (libmupdf-dev
# ships static archives only, whose own libraries come from other -dev packages).

# Library names as the linker takes them (-l<name>) and the Debian package that holds each:
# MuPDF's static libraries (pkg-config --static mupdf) and the engine's own.
set(qv_debian_library_packages
  mupdf=libmupdf-dev mupdf-third=libmupdf-dev mujs=libmujs-dev gumbo=libgumbo-dev
  openjp2=libopenjp2-7-dev jbig2dec=libjbig2dec0-dev jpeg=libjpeg-dev z=zlib1g-dev
  freetype=libfreetype-dev png16=libpng-dev brotlidec=libbrotli-dev brotlicommon=libbrotli-dev
  harfbuzz=libharfbuzz-dev harfbuzz-subset=libharfbuzz-dev)

# The Debian package of library `name`, into `out`; for a name the table lacks, a phrase
# naming the library.
function(qv_debian_package_of name out)
  foreach(pair ${qv_debian_library_packages})
    string(REPLACE "=" ";" fields ${pair})
    list(GET fields 0 library)
    if(library STREQUAL name)
      list(GET fields 1 package)
      set(${out} ${package} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "the package holding lib${name}" PARENT_SCOPE)
endfunction()

# Appends to qv_missing_packages the package of each library of `names` that the linker
# would not find.
function(qv_check_libraries)
  set(missing ${qv_missing_packages})
  foreach(name ${ARGN})
    if(name STREQUAL "m" OR name STREQUAL "dl" OR name STREQUAL "pthread")
      continue()  # the C library's
    endif()
    find_library(QV_LIBRARY_${name} NAMES ${name} HINTS ${QV_MUPDF_PKG_STATIC_LIBRARY_DIRS})
    if(NOT QV_LIBRARY_${name})
      qv_debian_package_of(${name} package)
      list(APPEND missing ${package})
    endif()
  endforeach()
  set(qv_missing_packages ${missing} PARENT_SCOPE)
endfunction()

# Appends `package` to qv_missing_packages unless the CMake package `cmake_name` is found.
macro(qv_check_cmake_package cmake_name package)
  find_package(${cmake_name} ${ARGN} QUIET)
  if(NOT ${cmake_name}_FOUND)
    list(APPEND qv_missing_packages ${package})
  endif()
endmacro()

set(qv_missing_packages)
find_package(PkgConfig QUIET)
if(NOT PKG_CONFIG_FOUND)
  message(FATAL_ERROR "pkg-config is not installed: apt-get install pkg-config, or run scripts/bootstrap.sh.")
endif()

pkg_check_modules(QV_MUPDF_PKG QUIET mupdf)
if(QV_MUPDF_PKG_FOUND)
  qv_check_libraries(${QV_MUPDF_PKG_STATIC_LIBRARIES})
else()
  list(APPEND qv_missing_packages libmupdf-dev)
endif()
# MuPDF's libraries as Debian's 1.21 lists them, also when its pkg-config file is missing.
qv_check_libraries(mujs gumbo openjp2 jbig2dec jpeg z freetype png16 brotlidec brotlicommon)
pkg_check_modules(QV_HARFBUZZ_PKG QUIET harfbuzz harfbuzz-subset)
if(NOT QV_HARFBUZZ_PKG_FOUND)
  list(APPEND qv_missing_packages libharfbuzz-dev)
endif()
qv_check_cmake_package(Freetype libfreetype-dev)
qv_check_cmake_package(ZLIB zlib1g-dev)
qv_check_cmake_package(nlohmann_json nlohmann-json3-dev 3)
if(QV_BUILD_TESTS)
  qv_check_cmake_package(GTest libgtest-dev)
endif()
if(QV_BUILD_BENCH)
  qv_check_cmake_package(qpdf libqpdf-dev)
endif()

if(qv_missing_packages)
  list(REMOVE_DUPLICATES qv_missing_packages)
  list(JOIN qv_missing_packages " " packages)
  message(FATAL_ERROR "Libraries the build links are missing. Install these Debian packages: ${packages} "
                      "(apt-get install ${packages}), or run scripts/bootstrap.sh.")
endif()
