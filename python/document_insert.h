/*
 * Declares the Document methods that read insertion tasks from JSON. The two text variants return
 * the complete file as saved again through PDFium, while the rectangle one returns the engine's
 * output bytes unchanged.
 */
#pragma once
// Text and rectangle insertion methods of a Document.

#include <string>

#include <pybind11/pybind11.h>

#include "python/document.h"

pybind11::bytes py_document_insert_text_to_pages_json(PyQvDocument& self, const std::string& json_str,
                                                      const std::string& fonts_dir);
// Differs from the method above only in the engine entry it passes to the shared text insertion
// path.
pybind11::bytes py_document_insert_text_to_pages_fit_spacing_json(PyQvDocument& self,
                                                                  const std::string& json_str,
                                                                  const std::string& fonts_dir);
pybind11::bytes py_document_insert_rects_to_pages_json(PyQvDocument& self, const std::string& json_str);
