#pragma once
// What the decoders the drawing helper uses say, and what it means for the page: a message that
// says rows or data were lost (a strip or image that ended early, a bad code word, a damaged
// cross-reference section) makes the page damaged whatever level the library gives it; one that
// says nothing was lost (bytes before a marker the decoder passes over, a tag it does not know or
// ignores, a byte count it works out itself) does not. Told by the library's own codes where it
// has them: the JPEG decoder's message codes, libtiff's module and the start of its text, the
// words of qpdf's warnings. One table for every reader of the helper and for the engine's own G4
// decoding (tiff_open.cpp); nothing here needs a library.

#include <span>
#include <string_view>

namespace img::detail {

enum class DecoderLibrary { Jpeg, Tiff, Qpdf };

enum class DataLoss {
    None,   // the decoder went on and gave everything the file holds
    Lost,   // rows or data of the page are missing or wrong
};

// One row of the table. A JPEG row is found by its code; a libtiff row by its module (empty:
// any) and the start of its text (empty: any); a qpdf row by words its text holds.
struct DecoderMessage {
    DecoderLibrary library;
    int code;                  // the JPEG decoder's message code (J_MESSAGE_CODE); 0 for the others
    std::string_view module;   // libtiff's module
    std::string_view text;     // libtiff: the text's start; qpdf: words in the text
    DataLoss loss;
    std::string_view what;     // what the message means, for a reader of the table
    int markerFrom = 0, markerTo = 0;   // a JPEG row of bytes before a marker: the markers it is for (0: any)
};

// The table, in the order it is looked through: the first row that fits decides.
std::span<const DecoderMessage> decoderMessages();

// What a warning of the JPEG decoder with message code `code` means; `marker`, for bytes before a
// marker, is the marker they lie before. A warning the table does not hold is corrupt data the
// decoder went past: Lost.
DataLoss jpegWarningLoss(int code, int marker = 0);

// What a warning of libtiff from `module` with the text `text` means. Codec modules (decoders)
// not in the table lose data; any other warning (of a directory, a tag) loses none: what libtiff
// cannot do without is an error, which always makes the page damaged.
DataLoss tiffWarningLoss(std::string_view module, std::string_view text);

// What a warning of qpdf as it read the file's cross-reference sections and trailers means.
DataLoss qpdfWarningLoss(std::string_view text);

} // namespace img::detail
