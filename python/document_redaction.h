/*
 * Declares the redaction methods of a Document and the rectangle types pybind11 converts from
 * Python: a list of four-number rectangles, and a dict from page index to such a list.
 */
#pragma once
// Redaction methods of a Document.

#include <array>
#include <map>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "python/document.h"

using QvRectList = std::vector<std::array<float, 4>>;
using QvPageRectsMap = std::map<int, QvRectList>;

pybind11::dict py_document_redact_rects(PyQvDocument& self, const std::string& output_pdf, int page_index,
                                        const QvRectList& rects);
pybind11::dict py_document_redact_pages(PyQvDocument& self, const std::string& output_pdf,
                                        const QvPageRectsMap& page_rects);
pybind11::bytes py_document_redact_pages_bytes(PyQvDocument& self, const QvPageRectsMap& page_rects);
