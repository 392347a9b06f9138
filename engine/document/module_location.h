#pragma once
// Where the binary that holds the engine lies (the Python module, or a test program), and the
// data folder installed beside the module: the built-in fonts of text insertion and the
// substitute fonts of PDF fonts without a program, found from there wherever the module runs
// and whatever the working directory.

#include <filesystem>

namespace QvExtract {

// The folder of the binary that holds this code; empty when the loader cannot tell.
std::filesystem::path own_binary_directory();
// The data folder beside that binary (its "fonts" and "resources/fonts/urw" folders hold the
// fonts of cmake/module_fonts.list); empty with own_binary_directory().
std::filesystem::path module_data_directory();

}  // namespace QvExtract
