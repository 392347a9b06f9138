# qv_mupdf: MuPDF's static archives, for the engine parts that use its bidi function
# (engine/encoding/bidi_fragments.cpp). MuPDF defines the same exported C names as
# qv_encoding with older data: the ucdn_* Unicode property functions and the glyph-name
# tables fz_glyph_name_from_*; mz_uncompress (the engine's inflate) is on the list for MuPDF
# builds that bundle it (Debian's 1.21 archives do not). Its context code pulls in the
# object that defines the glyph-name tables. Copies of the archives with the names listed
# below made weak (objcopy --weaken-symbol) let the link take this project's definitions
# whatever the order, without duplicate-symbol errors; qv_bidi names ucdn_get_bidi_class and
# ucdn_get_script as undefined so that MuPDF's weak references pull the engine's tables in.
# mupdf_link_test (MuPDF linked after the engine, as in the module) checks that the tables
# and the bidi classes are the engine's Unicode 16 ones, and
# tests/python/test_encoding_exports.py that the module exports every listed name with the
# engine's definition. A rename breaks the link or the results: a name that both define and
# this list misses stops the link with a duplicate symbol; a name the engine renames leaves
# MuPDF's older definition under the old one, which MuPDF's bidi then uses (newer scripts
# ordered wrongly; both tests fail); a name MuPDF renames is no longer shared, so MuPDF's
# code uses its own older copy under the new name (the link test fails) until the engine
# and this list follow.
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
