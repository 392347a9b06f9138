#pragma once
// The text-insertion driver behind both public entries, with the folders searched when
// the fonts directory gives no font (the built-in ones for the public entries). Not
// exported from the module.

#include <filesystem>
#include <span>

#include "insert_text/insert_pipeline.h"

namespace Quorvex {

[[gnu::visibility("hidden")]] std::vector<uint8_t> InsertTextToMultiplePagesInternal(
    QvExtract::QvPdfDocument* doc, const QvTaskMap<QvInsertTextTask>& tasks, const std::string& fonts_dir,
    const InsertProgress& progress, int thread_count, bool fit_spacing,
    std::span<const std::filesystem::path> fallback_folders);

}  // namespace Quorvex
