// The engine's side of the whole-process rows that carry stored G4 pages from one file to another
// (bench/image): a process of the image engine alone, converting as img::copyDocument does, with
// its locks, its temporary sibling and its flushes. It decodes no page, so it links none of Qt's
// image classes; a page not stored as G4 is refused (the rows that decode run the benchmark
// program itself).
//   image-run start                    starts and ends (the start-up of the process)
//   image-run convert <from> <to>      converts every page
#include "platform/image/stored_document.h"

#include <QFile>

#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "start") == 0)
        return 0;
    if (argc == 4 && std::strcmp(argv[1], "convert") == 0)
        return img::detail::copyDocument(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]), {}, 200, nullptr).ok() ? 0 : 1;
    return 2;
}
