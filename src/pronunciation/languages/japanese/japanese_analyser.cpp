#include "pronunciation/languages/japanese/japanese_analyser.h"

#include "platform/mecab/mecab_shim.h"

#include <QFile>

namespace lumavoce {

namespace {

class MecabAnalyser final : public JapaneseAnalyser {
public:
    explicit MecabAnalyser(mecab_shim* handle)
        : m_handle(handle)
    {
    }
    ~MecabAnalyser() override { mecab_shim_destroy(m_handle); }
    MecabAnalyser(const MecabAnalyser&) = delete;
    MecabAnalyser& operator=(const MecabAnalyser&) = delete;

    std::optional<QByteArray> analyse(const QByteArray& utf8) override
    {
        char* json = mecab_shim_parse_json(m_handle, utf8.constData(), size_t(utf8.size()));
        if (json == nullptr)
            return std::nullopt;
        QByteArray copy(json);
        mecab_shim_free(json);
        return copy;
    }

private:
    mecab_shim* m_handle;
};

} // namespace

std::unique_ptr<JapaneseAnalyser> openMecabAnalyser(const QString& dictionaryFolder)
{
    mecab_shim* handle = mecab_shim_create(QFile::encodeName(dictionaryFolder).constData());
    if (handle == nullptr)
        return nullptr;
    return std::make_unique<MecabAnalyser>(handle);
}

} // namespace lumavoce
