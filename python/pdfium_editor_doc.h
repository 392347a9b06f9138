/*
 * Declares the PdfiumEditorDoc registration and binds the class through quorvex's
 * constructed_caster.
 */
#pragma once

#include <pybind11/pybind11.h>

#include "pdfium/pdfium_editor_doc.h"
#include "python/constructed_caster.h"

void register_pdfium_editor_doc(pybind11::module_& m);

template <>
class pybind11::detail::type_caster<PyPdfiumEditorDoc> : public quorvex::constructed_caster<PyPdfiumEditorDoc> {};
