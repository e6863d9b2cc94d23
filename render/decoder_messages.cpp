#include "render/decoder_messages.h"

#include <array>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace img::detail {
namespace {

using enum DecoderLibrary;
using enum DataLoss;

constexpr std::array kMessages = {
    // The JPEG decoder, in a PDF image or a TIFF strip or tile alike.
    // A restart marker ends a piece of the coded data: bytes before it the decoder did not take are
    // data it did not decode as written (no encoder puts any there), and the rows of the piece
    // are wrong. Before any other marker they are padding between the parts of the file.
    DecoderMessage{Jpeg, JWRN_EXTRANEOUS_DATA, {}, {}, Lost, "bytes a piece of coded data holds past what was decoded of it",
                   JPEG_RST0, JPEG_RST0 + 7},
    DecoderMessage{Jpeg, JWRN_EXTRANEOUS_DATA, {}, {}, None, "bytes before a marker, passed over (scanners pad so)"},
    DecoderMessage{Jpeg, JWRN_JFIF_MAJOR, {}, {}, None, "a JFIF version the decoder does not know"},
    DecoderMessage{Jpeg, JWRN_ADOBE_XFORM, {}, {}, None, "an Adobe colour transform code the decoder does not know"},
    DecoderMessage{Jpeg, JWRN_BOGUS_ICC, {}, {}, None, "a damaged colour profile, which the image does without"},
    DecoderMessage{Jpeg, JWRN_JPEG_EOF, {}, {}, Lost, "the data ended before the image: the rest is grey"},
    DecoderMessage{Jpeg, JWRN_HIT_MARKER, {}, {}, Lost, "a data segment ended early"},
    DecoderMessage{Jpeg, JWRN_HUFF_BAD_CODE, {}, {}, Lost, "a bad Huffman code"},
    DecoderMessage{Jpeg, JWRN_ARITH_BAD_CODE, {}, {}, Lost, "a bad arithmetic code"},
    DecoderMessage{Jpeg, JWRN_MUST_RESYNC, {}, {}, Lost, "the decoder lost its place and skipped data"},
    DecoderMessage{Jpeg, JWRN_NOT_SEQUENTIAL, {}, {}, Lost, "scan parameters a sequential image cannot have"},
    DecoderMessage{Jpeg, JWRN_BOGUS_PROGRESSION, {}, {}, Lost, "scans out of order: part of the image is missing"},
    // libtiff's fax decoders (G3, G4, and G3 without end-of-line codes).
    DecoderMessage{Tiff, 0, "Fax4Decode", {}, Lost, "a G4 strip that ran out or whose rows do not fit"},
    DecoderMessage{Tiff, 0, "Fax3Decode1D", {}, Lost, "a G3 strip that ran out or whose rows do not fit"},
    DecoderMessage{Tiff, 0, "Fax3Decode2D", {}, Lost, "a G3 strip that ran out or whose rows do not fit"},
    DecoderMessage{Tiff, 0, "Fax3DecodeRLE", {}, Lost, "a strip that ran out or whose rows do not fit"},
    // The JPEG decoder's warnings as libtiff passes them on (only those that lose data are passed).
    DecoderMessage{Tiff, 0, "JPEGLib", {}, Lost, "the JPEG decoder lost data of a strip or tile"},
    DecoderMessage{Tiff, 0, "PackBitsDecode", {}, Lost, "a run past the end of its row, its bytes dropped"},
    DecoderMessage{Tiff, 0, "LZWDecode", {}, Lost, "an LZW strip that does not end as it should"},
    DecoderMessage{Tiff, 0, "LZWDecodeCompat", {}, Lost, "an LZW strip that does not end as it should"},
    DecoderMessage{Tiff, 0, "ZIPDecode", {}, Lost, "a Deflate strip that does not end as it should"},
    // What a codec says of a strip's form before it decodes it, and decodes whole.
    DecoderMessage{Tiff, 0, "LZWPreDecode", "Old-style LZW codes", None, "LZW as the first writers coded it, decoded so"},
    DecoderMessage{Tiff, 0, "JPEGPreDecode", "The JPEG strip/tile is encoded with progressive mode", None,
                   "a progressive JPEG strip or tile, decoded whole"},
    DecoderMessage{Tiff, 0, "JPEGPreDecode", "JPEG strip size exceeds expected dimensions", None,
                   "a page's last strip coded as a full one; the rows past the page are dropped"},
    // libtiff's directories: what it does without, or works out itself.
    DecoderMessage{Tiff, 0, "TIFFReadDirectory", "Unknown field with tag", None, "a private tag"},
    DecoderMessage{Tiff, 0, "TIFFReadDirectory", "TIFF directory is missing required \"StripByteCounts\"", None,
                   "a strip's byte count, worked out from the image"},
    DecoderMessage{Tiff, 0, "TIFFReadDirectory", "Bogus \"StripByteCounts\"", None, "a strip's byte count, worked out again"},
    DecoderMessage{Tiff, 0, "TIFFReadDirectory", "Wrong \"StripByteCounts\"", None, "a strip's byte count, worked out again"},
    DecoderMessage{Tiff, 0, "TIFFFetchNormalTag", {}, None, "a tag whose value cannot be read, left out"},
    // qpdf, as it reads the cross-reference sections: a file it rebuilds is not the file written.
    DecoderMessage{Qpdf, 0, {}, "file is damaged", Lost, "a cross-reference section that cannot be read"},
    DecoderMessage{Qpdf, 0, {}, "reconstruct cross-reference", Lost, "the objects guessed from the file's bytes"},
    DecoderMessage{Qpdf, 0, {}, "can't find startxref", Lost, "the file ends without its last cross-reference section"},
};

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

} // namespace

std::span<const DecoderMessage> decoderMessages() { return kMessages; }

DataLoss jpegWarningLoss(int code, int marker)
{
    for (const DecoderMessage& m : kMessages)
        if (m.library == Jpeg && m.code == code && (m.markerFrom == 0 || (marker >= m.markerFrom && marker <= m.markerTo)))
            return m.loss;
    return Lost;
}

DataLoss tiffWarningLoss(std::string_view module, std::string_view text)
{
    for (const DecoderMessage& m : kMessages)
        if (m.library == Tiff && (m.module.empty() || m.module == module) && startsWith(text, m.text))
            return m.loss;
    return module.find("Decode") != std::string_view::npos ? Lost : None;
}

DataLoss qpdfWarningLoss(std::string_view text)
{
    for (const DecoderMessage& m : kMessages)
        if (m.library == Qpdf && text.find(m.text) != std::string_view::npos)
            return m.loss;
    return None;
}

} // namespace img::detail
