#include "pronunciation/languages/lexical/bridge/disk_getter.h"

#include "foundation/safe_file.h"

namespace lumavoce::lexical {

namespace {

// The pack's own ceilings, tighter than the library's 24 MiB bound on any file.
constexpr qint64 descriptionCeiling = 1000000;
constexpr qint64 weightsCeiling = 24000000;

} // namespace

DiskGetter::DiskGetter(std::string root, std::string language)
    : m_root(std::move(root))
    , m_language(std::move(language))
{
}

DictAnswer DiskGetter::getDict(std::string_view language, std::string_view name) const
{
    if (language != m_language || (name != descriptionFile && name != weightsFile))
        return {};
    const qint64 ceiling = name == descriptionFile ? descriptionCeiling : weightsCeiling;
    const QString path = QString::fromStdString(m_root) + u'/' + QString::fromUtf8(name.data(), name.size());
    auto contents = readFile(path, FileReadOptions{.maxBytes = ceiling, .links = LinkPolicy::singleLink});
    if (!contents) {
        if (contents.error().isUnsafeItem() || contents.error().kind == SafeFileError::Kind::notFound)
            return {std::nullopt, std::string(invalidAsset)};
        return {std::nullopt, contents.error().message().toStdString()};
    }
    return {contents->bytes.toStdString(), std::nullopt};
}

bool DiskGetter::isNewFormat(std::string_view data)
{
    if (data.size() < 2 || static_cast<unsigned char>(data[0]) != 0x78)
        return false;
    const auto second = static_cast<unsigned char>(data[1]);
    return second == 0x01 || second == 0x5E || second == 0x9C || second == 0xDA;
}

} // namespace lumavoce::lexical
