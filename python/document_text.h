/*
 * Declares the bridge functions behind a Document's text outputs. The per-page functions take a
 * page index, and most also take a sort flag. The two whole-document functions take no page index
 * and return a Python str.
 */
#pragma once
// Text outputs of a Document.

#include <string>

#include <pybind11/pybind11.h>

#include "python/document.h"

// The per-page outputs come back either as a std::string or as a Python object, depending on the
// function.
std::string py_document_get_text_plain(PyQvDocument& self, int page_index, bool sort);
pybind11::object py_document_get_dict(PyQvDocument& self, int page_index, bool sort);
pybind11::object py_document_get_rawdict(PyQvDocument& self, int page_index, bool sort);
pybind11::object py_document_get_blocks(PyQvDocument& self, int page_index, bool sort);
std::string py_document_extract_text(PyQvDocument& self, int page_index);
pybind11::str py_document_get_all_text(PyQvDocument& self);
// include_chars and sort are passed straight through; the all-pages form below returns a Python
// str instead of a std::string.
std::string py_document_get_json(PyQvDocument& self, int page_index, bool include_chars, bool sort);
pybind11::str py_document_get_all_dicts_json(PyQvDocument& self, bool include_chars, bool sort);
