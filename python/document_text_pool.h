#pragma once
// Whole-document texts made into one Python str.

#include <memory>

#include <pybind11/pybind11.h>

#include "engine/text/document_text_pool.h"

// The joined text of `paged` on a worker pool per hardware thread: the pages made without the
// interpreter lock, then written in parallel straight into a str of the joined text's length
// and width.
pybind11::str paged_text_str(std::shared_ptr<QvExtract::QvPdfDocument> document,  // outlives the workers
                             const QvExtract::QvPagedText& paged);
