# qv_mupdf: MuPDF's static archives, for the engine parts that use its bidi function.
# MuPDF defines the same exported C names as qv_encoding (ucdn_*, fz_glyph_name_from_*,
# mz_uncompress) with older data, and its context code pulls in the object that defines
# the glyph-name tables. Copies of the archives with those names made weak let the link
# take this project's definitions whatever the order, without duplicate-symbol errors.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_MUPDF REQUIRED mupdf)
find_library(QV_MUPDF_ARCHIVE NAMES libmupdf.a REQUIRED)
find_library(QV_MUPDF_THIRD_ARCHIVE NAMES libmupdf-third.a REQUIRED)
set(qv_shared_c_names mz_uncompress)
foreach(table adobe_standard mac_roman mac_expert win_ansi iso8859_1 iso8859_7 koi8u
        windows_1250 windows_1251 windows_1252)
  list(APPEND qv_shared_c_names fz_glyph_name_from_${table})
endforeach()
foreach(fn get_unicode_version get_combining_class get_east_asian_width get_general_category
        get_bidi_class get_script get_linebreak_class get_resolved_linebreak_class get_mirrored
        mirror paired_bracket paired_bracket_type decompose compat_decompose compose)
  list(APPEND qv_shared_c_names ucdn_${fn})
endforeach()
list(TRANSFORM qv_shared_c_names PREPEND --weaken-symbol= OUTPUT_VARIABLE qv_weaken)

set(qv_mupdf_dir ${CMAKE_CURRENT_BINARY_DIR}/mupdf)
set(qv_mupdf_archives ${qv_mupdf_dir}/libmupdf.a ${qv_mupdf_dir}/libmupdf-third.a)
add_custom_command(
  OUTPUT ${qv_mupdf_archives}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${qv_mupdf_dir}
  COMMAND ${CMAKE_OBJCOPY} ${qv_weaken} ${QV_MUPDF_ARCHIVE} ${qv_mupdf_dir}/libmupdf.a
  COMMAND ${CMAKE_OBJCOPY} ${qv_weaken} ${QV_MUPDF_THIRD_ARCHIVE} ${qv_mupdf_dir}/libmupdf-third.a
  DEPENDS ${QV_MUPDF_ARCHIVE} ${QV_MUPDF_THIRD_ARCHIVE}
  COMMENT "MuPDF archives with this project's C names made weak"
  VERBATIM)
add_custom_target(qv_mupdf_archives DEPENDS ${qv_mupdf_archives})

set(qv_mupdf_deps ${QV_MUPDF_STATIC_LIBRARIES})
list(REMOVE_ITEM qv_mupdf_deps mupdf mupdf-third)
add_library(qv_mupdf INTERFACE)
add_dependencies(qv_mupdf qv_mupdf_archives)
target_link_directories(qv_mupdf INTERFACE ${QV_MUPDF_STATIC_LIBRARY_DIRS})
target_link_libraries(qv_mupdf INTERFACE ${qv_mupdf_archives} ${qv_mupdf_deps})
