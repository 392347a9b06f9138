/*
 * Gives each document one QvPageResourceCache: the attachment key's factory constructs it the
 * first time page_resource_cache asks the document for it.
 */
#include "engine/resources/page_resource_cache.h"

namespace QvExtract {

namespace {

std::unique_ptr<QvPageResourceCache> make_cache(QvPdfDocument& doc) {
  return std::make_unique<QvPageResourceCache>(doc);
}

constexpr QvAttachmentKey<QvPageResourceCache> kPageResourceCacheKey{make_cache};

}  // namespace

QvPageResourceCache& page_resource_cache(QvPdfDocument& doc) { return doc.attachment(kPageResourceCacheKey); }

}  // namespace QvExtract
