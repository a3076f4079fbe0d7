#pragma once

// The page reader program's work: reads the document from a sealed memory file and answers page
// requests on a socket (see pdf_page_reader_process.h for the wire) until the asking side goes
// away. Poppler runs here, in-process, so whatever a page makes it do ends with this process.

namespace lumavoce {

// Runs the page reader for the program's arguments ("--memory-limit" and a byte count) and
// returns its exit status.
int runPDFPageReader(int argc, char** argv);

} // namespace lumavoce
