// The qpdf library as the reader benchmark's peer (see bench_driver.h): each page's decoded
// content through the page helper, which joins a page's content streams as this project's
// reader does. Files qpdf cannot open count no pages.

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <exception>
#include <vector>

#include "bench/bench_driver.h"

int main(int argc, char** argv) {
  return bench::run(argc, argv, [](const std::string& path, bool read_content, bench::Totals& totals) {
    try {
      QPDF pdf;
      pdf.setSuppressWarnings(true);
      pdf.processFile(path.c_str());
      std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
      totals.pages += static_cast<long>(pages.size());
      for (size_t i = 0; read_content && i < pages.size(); ++i) {
        try {
          Pl_Buffer content("page content");
          pages[i].pipeContents(&content);
          totals.bytes += static_cast<long>(content.getBufferSharedPointer()->getSize());
        } catch (const std::exception&) {
        }
      }
    } catch (const std::exception&) {
    }
  });
}
