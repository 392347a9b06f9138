#include "engine/resources/page_resource_cache.h"

namespace QvExtract {

namespace {

std::unique_ptr<QvDocumentAttachment> make_cache(QvPdfDocument& doc) {
  return std::make_unique<QvPageResourceCache>(doc);
}

}  // namespace

QvPageResourceCache& page_resource_cache(QvPdfDocument& doc) {
  return static_cast<QvPageResourceCache&>(doc.attachment(make_cache));
}

}  // namespace QvExtract
