// Runs arbitrary bytes through the container, package and both navigation readers.

#include "documents/epub/package/epub_navigation_parser.h"
#include "documents/epub/package/epub_package_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lumavoce;
    // Copies the input into a byte array, so the readers work on that copy and not on the fuzzer's
    // buffer.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The four calls share these limits and ignore each other's results, so bytes refused by one
    // reader still reach the next.
    const EPUBXMLLimits limits{64, 5000, 200000};
    (void)EPUBContainerParser::packagePath(bytes, limits);
    (void)EPUBPackageParser::parse(bytes, QStringLiteral("OEBPS/content.opf"), QStringLiteral("Fallback"), limits);
    (void)EPUBNavigationParser::parse(bytes, EPUBNavigationParser::Kind::navigationDocument, 256, 8, limits);
    (void)EPUBNavigationParser::parse(bytes, EPUBNavigationParser::Kind::ncx, 256, 8, limits);
    return 0;
}
