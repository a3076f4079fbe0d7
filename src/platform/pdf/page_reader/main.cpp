// The PDF page reader: a process of its own in which poppler reads a document's pages for the
// application, so that a page that never ends, or takes all memory, can be abandoned.

#include "platform/pdf/pdf_page_reader_service.h"

int main(int argc, char** argv)
{
    return lumavoce::runPDFPageReader(argc, argv);
}
