#pragma once
// The whole-document text outputs: one text per page, made on a worker pool.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace QvExtract {

class QvPdfDocument;

// page_text(i) for every page i of `document` on `workers` threads (0: the hardware's count;
// none for a document without pages), each into a slot of its own, then the slots in page
// order joined by `separator` between `open` and `close`, written once into the result. A
// page's failure is raised once every worker has stopped.
std::string join_page_texts(const std::shared_ptr<QvPdfDocument>& document, size_t workers, std::string_view open,
                            std::string_view separator, std::string_view close,
                            const std::function<std::string(int)>& page_text);

}  // namespace QvExtract
