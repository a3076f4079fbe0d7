#include "library/store/standard/standard_store_services.h"

#include "documents/epub/epub_extractor.h"
#include "documents/extraction/document_author_metadata.h"
#include "documents/extraction/document_extractor.h"
#include "documents/extraction/epub_extractor_worker.h"
#include "documents/language/speech_voice_locale.h"
#include "library/import/document_importer.h"
#include "library/storage/managed_storage.h"
#include "platform/synth/system_speech_synthesizer.h"
#include "reader/builder/document_presentation_builder.h"
#include "reader/highlights/reader_highlight_store.h"
#include "speech/system/system_tts_engine.h"
#include "speech/system/system_voice_language_check.h"

namespace lumavoce {

namespace {

// The presentation builder on its own worker; any failure, cancellation included, is none.
class ReaderPresentationBuilder final : public PresentationBuilderService {
public:
    explicit ReaderPresentationBuilder(const PresentationBuilderConfiguration& configuration)
        : m_builder(DocumentPresentationBuilder::Configuration{
            configuration.fallbackPageSpan, configuration.titleSearchPageCount, configuration.maximumOutlineEntries,
            configuration.maximumOutlineDepth, configuration.maximumOutlineLabelUTF16Units, 104857600})
    {
    }
    QCoro::Task<std::optional<ReaderPresentation>> build(ManagedDocument document, ReadingPlan plan,
                                                         CancellationToken token) override
    {
        // What the pages of a managed copy answer is kept in its data folder, beside the plan cache.
        const QString dataFolder = dataFolderOfManagedCopy(document.localURL.toLocalFile()).value_or(QString());
        auto building = m_builder.build(std::move(document), std::move(plan), std::move(token), dataFolder);
        auto built = co_await std::move(building);
        if (!built)
            co_return std::nullopt;
        co_return std::move(*built);
    }

    QCoro::Task<bool> keepMeasuredLayout(ManagedDocument document, ReadingPlan plan,
                                         std::shared_ptr<const PDFMeasuredLayout> layout) override
    {
        const QString dataFolder = dataFolderOfManagedCopy(document.localURL.toLocalFile()).value_or(QString());
        if (dataFolder.isEmpty())
            co_return false;
        auto keeping = m_builder.keepMeasuredLayout(std::move(plan), std::move(layout), dataFolder);
        co_return co_await std::move(keeping);
    }

private:
    DocumentPresentationBuilder m_builder;
};

class ReaderHighlightService final : public HighlightStoreService {
public:
    explicit ReaderHighlightService(const QString& folder)
        : m_store(QUrl::fromLocalFile(folder))
    {
    }
    Status<ReaderHighlightError> migrate(const QUuid& documentID, const QList<SourcePage>& oldPages,
                                         const QList<SourcePage>& newPages) override
    {
        return m_store.migrate(documentID, oldPages, newPages);
    }
    Status<ReaderHighlightError> removeAll(const QUuid& documentID) override { return m_store.removeAll(documentID); }

private:
    ReaderHighlightStore m_store;
};

class ManagedCopyImporter final : public DocumentImporterService {
public:
    ManagedCopyImporter(const QString& folder, qint64 limit)
        : m_importer(folder, limit)
    {
    }
    DocumentImporter& documentImporter() override { return m_importer; }

private:
    DocumentImporter m_importer;
};

} // namespace

StandardStoreServices::StandardStoreServices() = default;
StandardStoreServices::~StandardStoreServices() = default;

std::unique_ptr<PresentationBuilderService> StandardStoreServices::presentationBuilder(
    const PresentationBuilderConfiguration& configuration)
{
    return std::make_unique<ReaderPresentationBuilder>(configuration);
}

std::unique_ptr<DocumentAuthorMetadata> StandardStoreServices::authorMetadata()
{
    // The author-metadata worker reads EPUB package documents with an extractor of its own.
    m_authorEPUB = std::make_unique<EPUBExtractorWorker>(EPUBExtractor());
    return std::make_unique<DocumentAuthorMetadata>(m_authorEPUB->packageMetadataSource());
}

StoreExtractors StandardStoreServices::extractors(const PDFExtractor::Configuration& pdf,
                                                  const EPUBExtractorConfiguration& epub)
{
    StoreExtractors made;
    made.pdf = std::make_shared<PDFExtractor>(pdf);
    made.epub = std::make_unique<EPUBExtractorWorker>(EPUBExtractor(epub));
    made.document = std::make_unique<DocumentExtractor>(made.pdf, made.epub->publicationSource());
    return made;
}

std::unique_ptr<DocumentImporterService> StandardStoreServices::documentImporter(const QString& documentsFolder,
                                                                                 qint64 fileSizeLimit)
{
    return std::make_unique<ManagedCopyImporter>(documentsFolder, fileSizeLimit);
}

std::unique_ptr<HighlightStoreService> StandardStoreServices::highlightStore(const QString& folder)
{
    return std::make_unique<ReaderHighlightService>(folder);
}

StorefrontProvider StandardStoreServices::defaultStorefrontProvider()
{
    return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
}

TTSEngineRef StandardStoreServices::systemEngine(const QString& languageTag)
{
    return std::make_shared<SystemTTSEngine>(languageTag);
}

QCoro::Task<bool> StandardStoreServices::systemVoiceReads(QString languageTag)
{
    // The tag as the system-voice engine for it normalises it; a tag it refuses has no voice.
    const std::optional<QString> language = SpeechLanguagePolicy::normalizedLanguageTag(languageTag);
    if (!language)
        co_return false;
    auto checking = SystemVoiceLanguageCheck::shared()->languageIsRead(*language, makeSystemSpeechSynthesizer());
    co_return co_await std::move(checking);
}

} // namespace lumavoce
