#pragma once
// Inline images (BI ... ID data EI): where the data ends and where reading resumes. Other
// readers take the length of unfiltered data from the image's size and the end of filtered
// data from its decoder, then resume after the next EI, whatever stands before or after it;
// so does this reader where it can tell the end, which data could otherwise fake (an EI
// inside the data, or data running straight into its EI).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace QvExtract {

// The component count of a colour space that the image names from the resources; 0 when
// not known.
using QvNamedComponents = std::function<int(std::string_view name)>;

// `pos` just after the BI keyword: the image dictionary runs to the keyword ID, its data
// from one white-space byte after ID (CR LF counts as one). Where the data ends is told by
// the first filter: unfiltered data is as long as its size, bits per component and colour
// space make it; RunLengthDecode data runs to its end-of-data byte or until it has given
// that many bytes; ASCII85Decode data to its "~", ASCIIHexDecode data to its ">";
// FlateDecode data through its zlib data, LZWDecode data through its end-of-data code, as
// their decoders read them within `decode_allowance`, which pays for the bytes decoded.
// Reading then resumes after the first EI from the data's end. Decoding that stops short of
// the end (a byte the filter cannot decode, output past the allowance, the end of the
// content), and data of any other filter or of unknown size, end at the first EI that
// stands as a keyword from there (after white space or a delimiter, before white space, a
// delimiter or the end); ASCII85 and ASCIIHex data with none after, at the first from their
// start. Returns where reading resumes: the end of the content when there is no ID or no EI.
size_t inline_image_end(std::string_view content, size_t pos, const QvNamedComponents& named_components,
                        uint64_t& decode_allowance);

// Appends to `out` `image` (BI through its EI, as read) as a writer puts it back so that
// reading ends it at its EI whatever follows. ASCII85 data that runs through its EI without a "~>" ends there
// only because nothing after tells its end, which new bytes after it could change: it gets
// its "~>" before the EI, after which it decodes to the same bytes.
void append_closed_inline_image(std::string_view image, std::string& out);

}  // namespace QvExtract
