#pragma once
// Unicode 16.0.0 character properties, exported under plain C names. The numbering of
// every property value is fixed (bidi classes: 0 L ... 18 ON ... 22 PDI; scripts: ISO
// 15924 order with 0 Common, 40 Inherited, 102 Unknown).

#include <cstdint>

#define QV_UCDN_API extern "C" [[gnu::visibility("default")]]

QV_UCDN_API const char* ucdn_get_unicode_version(void);
QV_UCDN_API int ucdn_get_combining_class(uint32_t code);
QV_UCDN_API int ucdn_get_east_asian_width(uint32_t code);
QV_UCDN_API int ucdn_get_general_category(uint32_t code);
QV_UCDN_API int ucdn_get_bidi_class(uint32_t code);
QV_UCDN_API int ucdn_get_script(uint32_t code);
QV_UCDN_API int ucdn_get_linebreak_class(uint32_t code);
QV_UCDN_API int ucdn_get_resolved_linebreak_class(uint32_t code);
QV_UCDN_API int ucdn_get_mirrored(uint32_t code);
QV_UCDN_API uint32_t ucdn_mirror(uint32_t code);
QV_UCDN_API uint32_t ucdn_paired_bracket(uint32_t code);
QV_UCDN_API int ucdn_paired_bracket_type(uint32_t code);
// Canonical decomposition into one or two code points (b is 0 for one).
QV_UCDN_API int ucdn_decompose(uint32_t code, uint32_t* a, uint32_t* b);
// Decomposition of any type; `decomposed` has room for 18 code points.
QV_UCDN_API int ucdn_compat_decompose(uint32_t code, uint32_t* decomposed);
QV_UCDN_API int ucdn_compose(uint32_t* code, uint32_t a, uint32_t b);

#undef QV_UCDN_API
