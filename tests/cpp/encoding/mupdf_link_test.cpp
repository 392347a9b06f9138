// Links MuPDF's static archives after the engine: its bidi function must run on this
// project's Unicode tables, and the duplicate names must not break the link.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/encoding/glyph_name_encodings.h"
#include "engine/encoding/ucdn.h"

extern "C" {
struct fz_context;
using fz_bidi_fragment_fn = void(const uint32_t* fragment, size_t fragment_len, int bidi_level, int script,
                                 void* arg);
fz_context* fz_new_context_imp(const void* alloc, const void* locks, size_t max_store, const char* version);
void fz_drop_context(fz_context* ctx);
void fz_bidi_fragment_text(fz_context* ctx, const uint32_t* text, size_t textlen, int* base_dir,
                           fz_bidi_fragment_fn* callback, void* arg, int flags);
}

namespace {

constexpr char kMuPdfVersion[] = QV_MUPDF_VERSION;
constexpr int kBidiNeutral = 2;

struct Fragment {
  size_t length;
  int level;
};

void collect(const uint32_t*, size_t length, int level, int, void* arg) {
  static_cast<std::vector<Fragment>*>(arg)->push_back({length, level});
}

TEST(MuPdfLinkTest, ProjectTablesWin) {
  EXPECT_STREQ(ucdn_get_unicode_version(), "16.0.0");
  EXPECT_STREQ(fz_glyph_name_from_win_ansi[0x7F], "bullet");
}

TEST(MuPdfLinkTest, BidiUsesUnicode16Classes) {
  fz_context* ctx = fz_new_context_imp(nullptr, nullptr, 0, kMuPdfVersion);
  ASSERT_NE(ctx, nullptr);
  // Garay letters (new in Unicode 16, right-to-left) after Latin ones.
  const uint32_t text[] = {'a', 'b', ' ', 0x10D50, 0x10D51};
  std::vector<Fragment> fragments;
  int base = kBidiNeutral;
  fz_bidi_fragment_text(ctx, text, std::size(text), &base, collect, &fragments, 0);
  fz_drop_context(ctx);
  ASSERT_FALSE(fragments.empty());
  EXPECT_EQ(fragments.back().length, 2u);
  EXPECT_EQ(fragments.back().level % 2, 1);
}

}  // namespace
